// The package as a project installs it: the global typed by the package
// alone, and the testing module with its options.
import { installPageApi, type InvokeHandler } from '@trellune/page-api/testing';

export async function windowWidth(): Promise<number> {
  const bridge = window.__TRELLUNE__;
  if (bridge === undefined) return 0;
  const size = await bridge.window.getCurrentWindow().innerSize();
  return size.width;
}

const answer: InvokeHandler = (cmd, args) => (cmd === 'plugin:window|inner_size' ? { width: 1, height: 2 } : args);
const api = installPageApi(window, { invoke: answer, windowLabel: 'main', webviewLabel: 'main' });
api.mocks.mockIPC(async (cmd) => cmd, { shouldMockEvents: true });
api.mocks.clearMocks();
export const isShell: boolean = api.core.isTrellune();
