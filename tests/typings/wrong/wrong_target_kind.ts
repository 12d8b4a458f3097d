// expect TS2322: an event target kind that does not exist.
import type { TrelluneApi } from '@trellune/page-api';
declare const bridge: TrelluneApi.Global;
void bridge.event.listen('todo', () => undefined, { target: { kind: 'Tab', label: 'main' } });
