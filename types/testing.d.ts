// Declarations of the testing module, `@trellune/page-api/testing`: the page
// API of the Trellune desktop shell installed on a window outside the shell,
// for unit tests of the hosted application.

import type { TrelluneApi } from './index';

/**
 * Answers one command in the shell's place: given the command key (for example
 * `plugin:window|inner_size`), the arguments as the shell would receive them (JSON, or raw bytes as a
 * `Uint8Array`) and the invocation's options. Its value, or the promise it returns, settles the page's
 * call; `undefined` arrives as `null`, and a throw or a rejection rejects the call with that reason.
 */
export type InvokeHandler = (
  cmd: string,
  args: unknown,
  options?: TrelluneApi.InvokeOptions,
) => unknown;

/** Options of {@link installPageApi}. */
export interface InstallOptions {
  /**
   * Answers every command the installed page API sends, including the permission query
   * `plugin:notification|is_permission_granted` that it sends when installed (the shell answers `true`).
   * Without it, every command rejects.
   */
  invoke?: InvokeHandler;
  /** The label of the window the page lives in; `main` by default, as in the shell. */
  windowLabel?: string;
  /** The label of the page's web view; the window label by default. */
  webviewLabel?: string;
}

/**
 * Runs on `window` the page scripts the shell injects, so that `window.__TRELLUNE__` and `isTrellune`
 * exist as in the shell, with `options.invoke` in place of the shell, and answers the page bridge global
 * object. `window` must run scripts in its own realm (a jsdom window made with
 * `runScripts: 'outside-only'`, or the global window of a DOM test environment); install once per window.
 */
export function installPageApi(window: object, options?: InstallOptions): TrelluneApi.Global;
