// expect TS2322: itemFromKind takes one of the six kinds.
import type { TrelluneApi } from '@trellune/page-api';
declare const bridge: TrelluneApi.Global;
bridge.menu.itemFromKind([1, 'id', 'Button']);
