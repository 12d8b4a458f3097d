// expect TS2554: setTitle needs its title.
import type { TrelluneApi } from '@trellune/page-api';
declare const bridge: TrelluneApi.Global;
void bridge.window.getCurrentWindow().setTitle();
