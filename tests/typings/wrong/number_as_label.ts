// expect TS2345: a number where a window label is expected.
import type { TrelluneApi } from '@trellune/page-api';
declare const bridge: TrelluneApi.Global;
void bridge.event.emitTo(42, 'todo', 1);
