// expect TS2322: innerSize answers a size, not a string.
import type { TrelluneApi } from '@trellune/page-api';
declare const bridge: TrelluneApi.Global;
async function f(): Promise<void> {
  const size: string = await bridge.window.getCurrentWindow().innerSize();
  void size;
}
void f;
