// expect TS2339: the path module has no such function.
import type { TrelluneApi } from '@trellune/page-api';
declare const bridge: TrelluneApi.Global;
void bridge.path.musicDir();
