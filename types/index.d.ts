// Declarations for the page bridge global object of the Trellune desktop
// shell, `window.__TRELLUNE__`, and the shell-presence flag `isTrellune`.
// Add this folder to a project (for example as a file dependency) and the
// global is typed; nothing here emits code.

export namespace TrelluneApi {
  // ---- core ------------------------------------------------------------

  /** The arguments of a command: a JSON object (the usual form), or raw bytes sent as the request body. */
  type InvokeArgs = Record<string, unknown> | number[] | ArrayBuffer | Uint8Array;
  /** Options of {@link Core.invoke}. */
  interface InvokeOptions {
    /** Extra request headers sent with the command. */
    headers?: HeadersInit;
  }

  /**
   * A page callback that the shell calls with numbered messages until the channel ends (used for menu
   * activations and event handlers). Pass it in command arguments; it serialises to its id.
   */
  class Channel<T = unknown> {
    constructor(onmessage?: (response: T) => void);
    /** The callback id that identifies the channel to the shell. */
    readonly id: number;
    /** Called with each message, in the order the shell sent them. */
    onmessage: (response: T) => void;
    /** Unregisters the channel's callback; later messages are dropped. */
    cleanupCallback(): void;
    /** The serialised form sent to the shell in place of the channel. */
    toJSON(): string;
  }

  /** A listener registered with {@link Core.addPluginListener}. */
  class PluginListener {
    constructor(plugin: string, event: string, channelId: number);
    /** The module name the listener was registered with. */
    readonly plugin: string;
    /** The event name the listener was registered with. */
    readonly event: string;
    /** The id of the channel that receives the events. */
    readonly channelId: number;
    /** Sends `plugin:<plugin>|remove_listener` with `event` and `channelId`. */
    unregister(): Promise<void>;
  }

  /** A permission answer: `granted`, `denied`, `prompt` or `prompt-with-rationale`. */
  type PermissionState = 'granted' | 'denied' | 'prompt' | 'prompt-with-rationale';

  /** A shell-side object (an image, a menu, a menu item) named by its resource id. */
  class Resource {
    constructor(rid: number);
    /** The resource id (an unsigned 32-bit integer) of the shell-side object. */
    readonly rid: number;
    /**
     * Drops the shell-side object: sends `plugin:resources|close` with `rid`, which looks the id up in the
     * calling web view's table, then its window's, then the application's. Resolves with `undefined`.
     * Rejects with `The resource id <rid> is invalid.` when no table holds the id.
     */
    close(): Promise<void>;
  }

  /** The bridge primitives: commands, callbacks, channels, listeners and resources. */
  interface Core {
    /**
     * Sends a command to the shell and resolves with its answer.
     *
     * @param cmd The command key, `plugin:<module>|<command>`, for example `plugin:window|inner_size`.
     * @param args The argument object (or raw bytes).
     * @param options Extra request headers.
     * @returns The command's answer (raw-bytes answers as an `ArrayBuffer`). Rejects with the command's
     * error text: `Command <key> not allowed by ACL` for a command the shell does not admit (for this page,
     * window or origin), `plugin <module> not found` for a module the shell lacks, `Command <name> not
     * found` for a command its module does not implement, and ``invalid args `<key>` for command `<name>`:
     * <reason>`` for a missing or ill-typed argument.
     */
    invoke<T = unknown>(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T>;
    /**
     * Registers a page function that the shell can call by the returned numeric id.
     *
     * @param callback Called with each response.
     * @param once Unregister it after its first call.
     * @returns The callback id.
     */
    transformCallback<T = unknown>(callback?: (response: T) => void, once?: boolean): number;
    /**
     * Turns a local file path into a URL the page can load through a custom scheme
     * (`<protocol>://localhost/<encoded path>`).
     *
     * @param filePath The file path.
     * @param protocol The scheme, `asset` by default.
     */
    convertFileSrc(filePath: string, protocol?: string): string;
    /** The {@link Channel} class. */
    Channel: typeof Channel;
    /** The {@link PluginListener} class. */
    PluginListener: typeof PluginListener;
    /**
     * Registers a listener for a module's events: sends `plugin:<plugin>|register_listener` with `event`
     * and `handler` (a channel) and, when that rejects, `plugin:<plugin>|registerListener`. No module of
     * this shell implements listeners, so the promise rejects (for `app` and `notification`, with `Command
     * plugin:<plugin>|registerListener not allowed by ACL`).
     */
    addPluginListener<T>(plugin: string, event: string, cb: (payload: T) => void): Promise<PluginListener>;
    /**
     * Sends `plugin:<plugin>|check_permissions`. For `notification` it rejects with `Command
     * check_permissions not found`.
     */
    checkPermissions<T>(plugin: string): Promise<T>;
    /**
     * Sends `plugin:<plugin>|request_permissions`, which this shell does not admit: rejects with `Command
     * plugin:<plugin>|request_permissions not allowed by ACL`.
     */
    requestPermissions<T>(plugin: string): Promise<T>;
    /** The {@link Resource} class. */
    Resource: typeof Resource;
    /**
     * The key of the method through which an argument object serialises itself for the shell (like
     * `toJSON`).
     */
    readonly SERIALIZE_TO_IPC_FN: '__TRELLUNE_TO_IPC_KEY__';
    /** Whether the page runs inside the Trellune desktop shell (the global `isTrellune` flag is set). */
    isTrellune(): boolean;
  }

  // ---- dpi ---------------------------------------------------------------

  /** A size in logical (CSS) pixels. */
  class LogicalSize {
    /** Always `Logical`. */
    readonly type: 'Logical';
    /** The width, in logical (CSS) pixels. */
    width: number;
    /** The height, in logical (CSS) pixels. */
    height: number;
    constructor(width: number, height: number);
    constructor(object: { Logical: { width: number; height: number } } | { width: number; height: number });
    /** The same size in physical pixels: both fields multiplied by `scaleFactor`. */
    toPhysical(scaleFactor: number): PhysicalSize;
    /** The form sent to the shell: an object with `width` and `height`. */
    toJSON(): { width: number; height: number };
  }
  /** A size in physical (device) pixels. */
  class PhysicalSize {
    /** Always `Physical`. */
    readonly type: 'Physical';
    /** The width, in physical (device) pixels. */
    width: number;
    /** The height, in physical (device) pixels. */
    height: number;
    constructor(width: number, height: number);
    constructor(object: { Physical: { width: number; height: number } } | { width: number; height: number });
    /** The same size in logical pixels: both fields divided by `scaleFactor`. */
    toLogical(scaleFactor: number): LogicalSize;
    /** The form sent to the shell: an object with `width` and `height`. */
    toJSON(): { width: number; height: number };
  }
  /** A position in logical (CSS) pixels. */
  class LogicalPosition {
    /** Always `Logical`. */
    readonly type: 'Logical';
    /** The x, in logical (CSS) pixels. */
    x: number;
    /** The y, in logical (CSS) pixels. */
    y: number;
    constructor(x: number, y: number);
    constructor(object: { Logical: { x: number; y: number } } | { x: number; y: number });
    /** The same position in physical pixels: both fields multiplied by `scaleFactor`. */
    toPhysical(scaleFactor: number): PhysicalPosition;
    /** The form sent to the shell: an object with `x` and `y`. */
    toJSON(): { x: number; y: number };
  }
  /** A position in physical (device) pixels. */
  class PhysicalPosition {
    /** Always `Physical`. */
    readonly type: 'Physical';
    /** The x, in physical (device) pixels. */
    x: number;
    /** The y, in physical (device) pixels. */
    y: number;
    constructor(x: number, y: number);
    constructor(object: { Physical: { x: number; y: number } } | { x: number; y: number });
    /** The same position in logical pixels: both fields divided by `scaleFactor`. */
    toLogical(scaleFactor: number): LogicalPosition;
    /** The form sent to the shell: an object with `x` and `y`. */
    toJSON(): { x: number; y: number };
  }
  /** A size of either kind, as window commands take it. */
  class Size {
    /** The wrapped logical or physical size. */
    size: LogicalSize | PhysicalSize;
    constructor(size: LogicalSize | PhysicalSize);
    /** The size in logical pixels (converted unless it already is). */
    toLogical(scaleFactor: number): LogicalSize;
    /** The size in physical pixels (converted unless it already is). */
    toPhysical(scaleFactor: number): PhysicalSize;
    /** An object with one member, `Logical` or `Physical`, holding `width` and `height`. */
    toJSON(): { Logical: { width: number; height: number } } | { Physical: { width: number; height: number } };
  }
  /** A position of either kind, as window commands take it. */
  class Position {
    /** The wrapped logical or physical position. */
    position: LogicalPosition | PhysicalPosition;
    constructor(position: LogicalPosition | PhysicalPosition);
    /** The position in logical pixels (converted unless it already is). */
    toLogical(scaleFactor: number): LogicalPosition;
    /** The position in physical pixels (converted unless it already is). */
    toPhysical(scaleFactor: number): PhysicalPosition;
    /** An object with one member, `Logical` or `Physical`, holding `x` and `y`. */
    toJSON(): { Logical: { x: number; y: number } } | { Physical: { x: number; y: number } };
  }
  /** The size and position classes (also on the `window` module). */
  interface Dpi {
    /** The {@link LogicalSize} class. */
    LogicalSize: typeof LogicalSize;
    /** The {@link PhysicalSize} class. */
    PhysicalSize: typeof PhysicalSize;
    /** The {@link LogicalPosition} class. */
    LogicalPosition: typeof LogicalPosition;
    /** The {@link PhysicalPosition} class. */
    PhysicalPosition: typeof PhysicalPosition;
    /** The {@link Size} class. */
    Size: typeof Size;
    /** The {@link Position} class. */
    Position: typeof Position;
  }

  // ---- event -------------------------------------------------------------

  /** An event name, for example `trellune://resize` or a name the page chooses. */
  type EventName = string;
  /**
   * Whom an event is for: `Any` (every listener), `AnyLabel` (listeners of that label, whatever their
   * kind), `App`, or the window, web view or web view window of that label.
   */
  type EventTarget =
    | { kind: 'Any' }
    | { kind: 'AnyLabel'; label: string }
    | { kind: 'App' }
    | { kind: 'Window'; label: string }
    | { kind: 'Webview'; label: string }
    | { kind: 'WebviewWindow'; label: string };
  /** An event as a listener receives it. */
  interface Event<T> {
    /** The event name. */
    event: EventName;
    /** The listener id that received it (-1 for the page-local `created` and `error` events of windows). */
    id: number;
    /** The payload the emitter sent. */
    payload: T;
  }
  /** A listener function. */
  type EventCallback<T> = (event: Event<T>) => void;
  /** Removes the listener it was returned for; resolves once the shell has forgotten it. */
  type UnlistenFn = () => Promise<void>;
  /** Options of {@link EventModule.listen}. */
  interface Options {
    /**
     * The target to listen on: a label (a target of kind `AnyLabel`) or a target object; `Any` when absent.
     */
    target?: string | EventTarget;
  }
  /**
   * The names of the events the shell emits. The shell never emits `WINDOW_SUSPENDED` or `WINDOW_RESUMED`
   * on Linux.
   */
  interface TrelluneEvent {
    /** The window's client area changed size; the payload is its physical size. */
    readonly WINDOW_RESIZED: 'trellune://resize';
    /** The window moved; the payload is its physical position. */
    readonly WINDOW_MOVED: 'trellune://move';
    /** The user asked to close the window (see {@link Window.onCloseRequested}). */
    readonly WINDOW_CLOSE_REQUESTED: 'trellune://close-requested';
    /** The window was destroyed. */
    readonly WINDOW_DESTROYED: 'trellune://destroyed';
    /** The window gained the focus. */
    readonly WINDOW_FOCUS: 'trellune://focus';
    /** The window lost the focus. */
    readonly WINDOW_BLUR: 'trellune://blur';
    /** The window's scale factor changed; the payload holds `scaleFactor` and the new `size`. */
    readonly WINDOW_SCALE_FACTOR_CHANGED: 'trellune://scale-change';
    /** The desktop's light or dark theme changed; the payload is the theme. */
    readonly WINDOW_THEME_CHANGED: 'trellune://theme-changed';
    /** A window was created. */
    readonly WINDOW_CREATED: 'trellune://window-created';
    /** Never emitted on Linux. */
    readonly WINDOW_SUSPENDED: 'trellune://suspended';
    /** Never emitted on Linux. */
    readonly WINDOW_RESUMED: 'trellune://resumed';
    /** A web view was created. */
    readonly WEBVIEW_CREATED: 'trellune://webview-created';
    /** Files dragged into the window; the payload holds `paths` and `position`. */
    readonly DRAG_ENTER: 'trellune://drag-enter';
    /** Files dragged over the window; the payload holds `position`. */
    readonly DRAG_OVER: 'trellune://drag-over';
    /** Files dropped on the window; the payload holds `paths` and `position`. */
    readonly DRAG_DROP: 'trellune://drag-drop';
    /** The drag left the window. */
    readonly DRAG_LEAVE: 'trellune://drag-leave';
  }
  /** Events between the page, other pages and the shell. */
  interface EventModule {
    /**
     * Listens for an event: sends `plugin:event|listen` with `event`, `target` and the handler's callback
     * id.
     *
     * @param event The event name.
     * @param handler Called with each event.
     * @param options The target to listen on (a label, or a target object; every target when absent).
     * @returns A function that removes the listener (it sends `plugin:event|unlisten`). Event names may
     * contain only alphanumeric characters, `-`, `/`, `:` and `_`; another name rejects with `only
     * alphanumeric, '-', '/', ':', '_' permitted for event names: <name>`.
     */
    listen<T>(event: EventName, handler: EventCallback<T>, options?: Options): Promise<UnlistenFn>;
    /** As {@link EventModule.listen}, but the listener removes itself before its first call. */
    once<T>(event: EventName, handler: EventCallback<T>, options?: Options): Promise<UnlistenFn>;
    /**
     * Sends an event with a payload to every listener of that name (`plugin:event|emit`). Resolves with
     * `undefined`. Event names may contain only alphanumeric characters, `-`, `/`, `:` and `_`; another
     * name rejects with `only alphanumeric, '-', '/', ':', '_' permitted for event names: <name>`.
     */
    emit<T>(event: string, payload?: T): Promise<void>;
    /**
     * Sends an event only to the listeners registered for a matching target (`plugin:event|emit_to`); a
     * string target is a label (kind `AnyLabel`). Resolves with `undefined`. Event names may contain only
     * alphanumeric characters, `-`, `/`, `:` and `_`; another name rejects with `only alphanumeric, '-',
     * '/', ':', '_' permitted for event names: <name>`.
     */
    emitTo<T>(target: string | EventTarget, event: string, payload?: T): Promise<void>;
    /** The names of the events the shell emits. */
    TrelluneEvent: TrelluneEvent;
  }

  // ---- image -------------------------------------------------------------

  /** The size of an image in pixels. */
  interface ImageSize {
    /** Width in pixels. */
    width: number;
    /** Height in pixels. */
    height: number;
  }
  /** A shell-side RGBA image, used for menu item icons. */
  class Image extends Resource {
    /**
     * Creates an image from RGBA pixels (`plugin:image|new`).
     *
     * @param rgba The pixels, four bytes each, row by row.
     * @param width Width in pixels.
     * @param height Height in pixels.
     * @returns The new image.
     */
    static new(rgba: number[] | Uint8Array | ArrayBuffer, width: number, height: number): Promise<Image>;
    /**
     * Always rejects in this shell (`plugin:image|from_bytes`): the text names the command and says it is
     * only supported when ICO or PNG image support is enabled in the build.
     */
    static fromBytes(bytes: number[] | Uint8Array | ArrayBuffer): Promise<Image>;
    /**
     * Always rejects in this shell (`plugin:image|from_path`): the text names the command and says it is only
     * supported when ICO or PNG image support is enabled in the build.
     */
    static fromPath(path: string): Promise<Image>;
    /**
     * Resolves with the image's RGBA pixels (`plugin:image|rgba`, a raw-bytes answer). Rejects with `The
     * resource id <rid> is invalid.` once the object is closed.
     */
    rgba(): Promise<Uint8Array>;
    /**
     * Resolves with the image's width and height (`plugin:image|size`). Rejects with `The resource id <rid>
     * is invalid.` once the object is closed.
     */
    size(): Promise<ImageSize>;
  }
  /** An image argument: an {@link Image}, a native icon name, or raw bytes. */
  type ImageArg = string | Image | Uint8Array | ArrayBuffer | number[];
  /** Images held by the shell. */
  interface ImageModule {
    /** The {@link Image} class. */
    Image: typeof Image;
    /**
     * Turns an image argument into what commands take: null stays null, a string stays itself, an {@link
     * Image} becomes its resource id, anything else is passed unchanged.
     */
    transformImage<T>(image: string | Image | Uint8Array | ArrayBuffer | number[] | null): T;
  }

  // ---- menu --------------------------------------------------------------

  /** The kind of a menu or menu item. */
  type ItemKind = 'MenuItem' | 'Predefined' | 'Check' | 'Icon' | 'Submenu' | 'Menu';
  /** Options of a plain menu item. */
  interface MenuItemOptions {
    /** The item id (answered by {@link MenuItemBase.id}); the resource id, as text, when absent. */
    id?: string;
    /** The item's text; an `&` marks the next character as the access key (`&&` shows one `&`). */
    text: string;
    /** Whether the item can be chosen (true when absent). */
    enabled?: boolean;
    /**
     * The item's keys, a keyboard accelerator such as `CmdOrCtrl+Shift+K`; they work in a window once the
     * menu has been shown there.
     */
    accelerator?: string;
    /** Called with the item id each time the user chooses the item (it becomes the item's channel). */
    action?: (id: string) => void;
  }
  /** Options of a check item. */
  interface CheckMenuItemOptions extends MenuItemOptions {
    /** The initial check state. */
    checked?: boolean;
  }
  /** Options of an item with an icon. */
  interface IconMenuItemOptions extends MenuItemOptions {
    /** The icon: an {@link Image} or a native icon name. */
    icon?: NativeIconName | ImageArg;
  }
  /** What the predefined `About` item shows. */
  interface AboutMetadata {
    /** The application name. */
    name?: string;
    /** The version. */
    version?: string;
    /** A short version. */
    shortVersion?: string;
    /** The authors. */
    authors?: string[];
    /** A comment line. */
    comments?: string;
    /** The copyright line. */
    copyright?: string;
    /** The license text. */
    license?: string;
    /** The website address. */
    website?: string;
    /** The text shown for the website. */
    websiteLabel?: string;
    /** Credits. */
    credits?: string;
    /** The icon. */
    icon?: ImageArg;
  }
  /**
   * A predefined item. `CloseWindow` asks to close the window like the title bar's button, `Quit` ends the
   * shell, the editing items run the web view's editing commands; `Hide`, `HideOthers`, `ShowAll`,
   * `Services` and `BringAllToFront` do nothing here.
   */
  type PredefinedItem =
    | 'Separator' | 'Copy' | 'Cut' | 'Paste' | 'SelectAll' | 'Undo' | 'Redo' | 'Minimize' | 'Maximize'
    | 'Fullscreen' | 'Hide' | 'HideOthers' | 'ShowAll' | 'CloseWindow' | 'Quit' | 'Services'
    | 'BringAllToFront' | { About: AboutMetadata | null };
  /** Options of a predefined item. */
  interface PredefinedMenuItemOptions {
    /** A text in place of the item's own. */
    text?: string;
    /** Which predefined item. */
    item: PredefinedItem;
  }
  /** An element of a menu's items: an existing item object, or the options of a new one. */
  type MenuEntry =
    | Submenu | MenuItem | PredefinedMenuItem | CheckMenuItem | IconMenuItem
    | MenuItemOptions | SubmenuOptions | IconMenuItemOptions | PredefinedMenuItemOptions | CheckMenuItemOptions;
  /** Options of a submenu. */
  interface SubmenuOptions {
    /** The item id; the resource id, as text, when absent. */
    id?: string;
    /** The item's text; an `&` marks the next character as the access key (`&&` shows one `&`). */
    text: string;
    /** Whether the submenu can be opened (true when absent). */
    enabled?: boolean;
    /** The submenu's items. */
    items?: MenuEntry[];
  }
  /** Options of a menu. */
  interface MenuOptions {
    /** The menu id; the resource id, as text, when absent. */
    id?: string;
    /** The menu's items. */
    items?: MenuEntry[];
  }
  /** A menu item as the shell answers it: resource id, item id and kind. */
  type MenuItemRef = [number, string, ItemKind];
  /** Where a context menu opens, relative to the window's client area. */
  type PopupPosition = LogicalPosition | PhysicalPosition | Position;
  /** A window, by label or as an object with a label; null for the calling window. */
  type WindowArg = string | { label: string } | null;

  /**
   * What every menu and menu item has: a resource id, an item id and a kind. Closing it drops it from the
   * page's table; an item stays in the menus that show it until they go too.
   */
  class MenuItemBase extends Resource {
    /** The item id. */
    readonly id: string;
    /** The kind. */
    readonly kind: ItemKind;
  }
  /**
   * The methods of menus and submenus. Each rejects with `The resource id <rid> is invalid.` once the
   * object is closed.
   */
  interface MenuContainer {
    /**
     * Appends items (`plugin:menu|append`): existing items, or options of new ones. Resolves with
     * `undefined`.
     */
    append(items: MenuEntry | MenuEntry[]): Promise<void>;
    /** Inserts items at the front (`plugin:menu|prepend`). Resolves with `undefined`. */
    prepend(items: MenuEntry | MenuEntry[]): Promise<void>;
    /** Inserts items at an index (`plugin:menu|insert`). Resolves with `undefined`. */
    insert(items: MenuEntry | MenuEntry[], position: number): Promise<void>;
    /** Removes an item (`plugin:menu|remove`). Resolves with `undefined`. */
    remove(item: MenuItemBase): Promise<void>;
    /**
     * Removes the item at an index and resolves with it, or with null when there is none
     * (`plugin:menu|remove_at`).
     */
    removeAt(position: number): Promise<AnyMenuItem | null>;
    /** Resolves with the items in order (`plugin:menu|items`). */
    items(): Promise<AnyMenuItem[]>;
    /** Resolves with the item of that item id, or null (`plugin:menu|get`). */
    get(id: string): Promise<AnyMenuItem | null>;
    /**
     * Shows the menu as a context menu over a window (`plugin:menu|popup`).
     *
     * @param at Where, relative to the window's client area; at the pointer when absent.
     * @param window The window, the calling one when absent. Rejects with `window not found` when no window
     * has that label.
     */
    popup(at?: PopupPosition | null, window?: WindowArg): Promise<void>;
  }
  /** The text of an item. */
  interface TextItem {
    /** Resolves with the item's text (`plugin:menu|text`). */
    text(): Promise<string>;
    /** Sets the item's text (`plugin:menu|set_text`); `&` marks the access key. */
    setText(text: string): Promise<void>;
  }
  /** The state and keys of an item. */
  interface EnabledItem {
    /** Resolves with whether the item is enabled (`plugin:menu|is_enabled`). */
    isEnabled(): Promise<boolean>;
    /** Enables or disables the item (`plugin:menu|set_enabled`). */
    setEnabled(enabled: boolean): Promise<void>;
    /**
     * Sets the item's keys, a keyboard accelerator such as `CmdOrCtrl+Shift+K`, or removes them with null
     * (`plugin:menu|set_accelerator`).
     */
    setAccelerator(accelerator: string | null): Promise<void>;
  }
  interface Menu extends MenuContainer {}
  /** A menu: a window's menu bar, the application menu, or a context menu. */
  class Menu extends MenuItemBase {
    /** Creates a menu (`plugin:menu|new` with kind `Menu`). */
    static new(options?: MenuOptions): Promise<Menu>;
    /** Creates the platform's default menu (`plugin:menu|create_default`). */
    static default(): Promise<Menu>;
    /**
     * Makes the menu the application menu, the menu bar of every window that has none of its own
     * (`plugin:menu|set_as_app_menu`). Resolves with the menu it replaces, or null.
     */
    setAsAppMenu(): Promise<Menu | null>;
    /**
     * Makes the menu the menu bar of a window, the calling one when absent
     * (`plugin:menu|set_as_window_menu`). Resolves with the menu it replaces, or null. Rejects with `window
     * not found` when no window has that label.
     */
    setAsWindowMenu(window?: WindowArg): Promise<Menu | null>;
  }
  interface Submenu extends MenuContainer, TextItem, EnabledItem {}
  /** A submenu of a menu. */
  class Submenu extends MenuItemBase {
    /** Creates a submenu (`plugin:menu|new` with kind `Submenu`). */
    static new(options: SubmenuOptions): Promise<Submenu>;
    /** Has no effect on this platform (`plugin:menu|set_as_windows_menu_for_nsapp`). */
    setAsWindowsMenuForNSApp(): Promise<void>;
    /** Has no effect on this platform (`plugin:menu|set_as_help_menu_for_nsapp`). */
    setAsHelpMenuForNSApp(): Promise<void>;
  }
  interface MenuItem extends TextItem, EnabledItem {}
  /** A plain menu item; choosing it calls its `action`. */
  class MenuItem extends MenuItemBase {
    /** Creates a menu item (`plugin:menu|new` with kind `MenuItem`). */
    static new(options: MenuItemOptions): Promise<MenuItem>;
  }
  interface CheckMenuItem extends TextItem, EnabledItem {}
  /** A menu item with a check mark. */
  class CheckMenuItem extends MenuItemBase {
    /** Creates a check item (`plugin:menu|new` with kind `Check`). */
    static new(options: CheckMenuItemOptions): Promise<CheckMenuItem>;
    /** Resolves with the check state (`plugin:menu|is_checked`). */
    isChecked(): Promise<boolean>;
    /** Sets the check state (`plugin:menu|set_checked`). */
    setChecked(checked: boolean): Promise<void>;
  }
  interface IconMenuItem extends TextItem, EnabledItem {}
  /** A menu item with an icon. */
  class IconMenuItem extends MenuItemBase {
    /** Creates an icon item (`plugin:menu|new` with kind `Icon`). */
    static new(options: IconMenuItemOptions): Promise<IconMenuItem>;
    /** Sets the icon, or removes it with null (`plugin:menu|set_icon`). */
    setIcon(icon: ImageArg | null): Promise<void>;
  }
  interface PredefinedMenuItem extends TextItem {}
  /**
   * A predefined item: a separator, an editing or window command, About, Quit (see {@link PredefinedItem}).
   */
  class PredefinedMenuItem extends MenuItemBase {
    /** Creates a predefined item (`plugin:menu|new` with kind `Predefined`). */
    static new(options: PredefinedMenuItemOptions): Promise<PredefinedMenuItem>;
  }
  /** Any menu or menu item object. */
  type AnyMenuItem = Menu | Submenu | MenuItem | CheckMenuItem | IconMenuItem | PredefinedMenuItem;
  /** The names of the native icons an icon item may show. */
  type NativeIconName =
    | 'Add' | 'Advanced' | 'Bluetooth' | 'Bookmarks' | 'Caution' | 'ColorPanel' | 'ColumnView' | 'Computer'
    | 'EnterFullScreen' | 'Everyone' | 'ExitFullScreen' | 'FlowView' | 'Folder' | 'FolderBurnable'
    | 'FolderSmart' | 'FollowLinkFreestanding' | 'FontPanel' | 'GoLeft' | 'GoRight' | 'Home' | 'IChatTheater'
    | 'IconView' | 'Info' | 'InvalidDataFreestanding' | 'LeftFacingTriangle' | 'ListView' | 'LockLocked'
    | 'LockUnlocked' | 'MenuMixedState' | 'MenuOnState' | 'MobileMe' | 'MultipleDocuments' | 'Network'
    | 'Path' | 'PreferencesGeneral' | 'QuickLook' | 'RefreshFreestanding' | 'Refresh' | 'Remove'
    | 'RevealFreestanding' | 'RightFacingTriangle' | 'Share' | 'Slideshow' | 'SmartBadge' | 'StatusAvailable'
    | 'StatusNone' | 'StatusPartiallyAvailable' | 'StatusUnavailable' | 'StopProgressFreestanding'
    | 'StopProgress' | 'TrashEmpty' | 'TrashFull' | 'User' | 'UserAccounts' | 'UserGroup' | 'UserGuest';
  /** Native menus: menu bars, the application menu and context menus. */
  interface MenuModule {
    /** The {@link Menu} class. */
    Menu: typeof Menu;
    /** The {@link Submenu} class. */
    Submenu: typeof Submenu;
    /** The {@link MenuItem} class. */
    MenuItem: typeof MenuItem;
    /** The {@link CheckMenuItem} class. */
    CheckMenuItem: typeof CheckMenuItem;
    /** The {@link IconMenuItem} class. */
    IconMenuItem: typeof IconMenuItem;
    /** The {@link PredefinedMenuItem} class. */
    PredefinedMenuItem: typeof PredefinedMenuItem;
    /** The native icon names, each mapped to itself. */
    NativeIcon: { readonly [Name in NativeIconName]: Name };
    /** The object of the right class for a {@link MenuItemRef}. */
    itemFromKind(ref: MenuItemRef): AnyMenuItem;
  }

  // ---- path --------------------------------------------------------------

  /** The names of the base directories. */
  type BaseDirectoryName =
    | 'Audio' | 'Cache' | 'Config' | 'Data' | 'LocalData' | 'Document' | 'Download' | 'Picture' | 'Public'
    | 'Video' | 'Resource' | 'Temp' | 'AppConfig' | 'AppData' | 'AppLocalData' | 'AppCache' | 'AppLog'
    | 'Desktop' | 'Executable' | 'Font' | 'Home' | 'Runtime' | 'Template';
  /**
   * Resolves with the absolute path of a base directory of the current user
   * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be determined.
   */
  type DirectoryFunction = () => Promise<string>;
  /** Paths of the current user's directories, and path arithmetic done by the shell. */
  interface PathModule {
    /** The numeric codes of the base directories, both ways (name to code, code to name). */
    BaseDirectory: { readonly [Name in BaseDirectoryName]: number } & { readonly [code: number]: BaseDirectoryName };
    /**
     * The `AppCache` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    appCacheDir: DirectoryFunction;
    /**
     * The `AppConfig` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    appConfigDir: DirectoryFunction;
    /**
     * The `AppData` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    appDataDir: DirectoryFunction;
    /**
     * The `AppLocalData` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    appLocalDataDir: DirectoryFunction;
    /**
     * The `AppLog` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    appLogDir: DirectoryFunction;
    /**
     * The `Audio` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    audioDir: DirectoryFunction;
    /**
     * The `Cache` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    cacheDir: DirectoryFunction;
    /**
     * The `Config` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    configDir: DirectoryFunction;
    /**
     * The `Data` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    dataDir: DirectoryFunction;
    /**
     * The `Desktop` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    desktopDir: DirectoryFunction;
    /**
     * The `Document` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    documentDir: DirectoryFunction;
    /**
     * The `Download` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    downloadDir: DirectoryFunction;
    /**
     * The `Executable` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    executableDir: DirectoryFunction;
    /**
     * The `Font` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    fontDir: DirectoryFunction;
    /**
     * The `Home` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    homeDir: DirectoryFunction;
    /**
     * The `LocalData` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    localDataDir: DirectoryFunction;
    /**
     * The `Picture` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    pictureDir: DirectoryFunction;
    /**
     * The `Public` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    publicDir: DirectoryFunction;
    /**
     * The `Resource` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    resourceDir: DirectoryFunction;
    /**
     * The `Runtime` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    runtimeDir: DirectoryFunction;
    /**
     * The `Temp` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    tempDir: DirectoryFunction;
    /**
     * The `Template` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    templateDir: DirectoryFunction;
    /**
     * The `Video` directory. Resolves with the absolute path of a base directory of the current user
     * (`plugin:path|resolve_directory`). Rejects with `unknown path` when the directory cannot be
     * determined.
     */
    videoDir: DirectoryFunction;
    /** Resolves with a path inside the application's resource directory. */
    resolveResource(resourcePath: string): Promise<string>;
    /** Resolves with the segments joined with `/` (`plugin:path|join`). */
    join(...paths: string[]): Promise<string>;
    /** Resolves with the segments resolved to an absolute, normalized path (`plugin:path|resolve`). */
    resolve(...paths: string[]): Promise<string>;
    /** Resolves with the path with `.` and `..` segments resolved (`plugin:path|normalize`). */
    normalize(path: string): Promise<string>;
    /**
     * Resolves with the parent path (`plugin:path|dirname`). Rejects with `path does not have a parent`
     * (for `/`, for example).
     */
    dirname(path: string): Promise<string>;
    /**
     * Resolves with the extension of the last component (`plugin:path|extname`). Rejects with `path does
     * not have an extension`.
     */
    extname(path: string): Promise<string>;
    /**
     * Resolves with the last component, with `ext` cut off when the component ends with it
     * (`plugin:path|basename`). Rejects with `path does not have a basename`.
     */
    basename(path: string, ext?: string): Promise<string>;
    /** Resolves with whether the path is absolute (`plugin:path|is_absolute`). */
    isAbsolute(path: string): Promise<boolean>;
    /** The path separator, `/` (no command). */
    sep(): string;
    /** The separator of path lists, `:` (no command). */
    delimiter(): string;
  }

  // ---- tray --------------------------------------------------------------

  /** Options of a tray icon (no tray in this shell). */
  interface TrayIconOptions {
    /** The `id` of the tray icon (no tray in this shell). */
    id?: string;
    /** The `icon` of the tray icon (no tray in this shell). */
    icon?: ImageArg;
    /** The `menu` of the tray icon (no tray in this shell). */
    menu?: Menu | Submenu;
    /** The `tooltip` of the tray icon (no tray in this shell). */
    tooltip?: string;
    /** The `title` of the tray icon (no tray in this shell). */
    title?: string;
    /** The `tempDirPath` of the tray icon (no tray in this shell). */
    tempDirPath?: string;
    /** The `iconAsTemplate` of the tray icon (no tray in this shell). */
    iconAsTemplate?: boolean;
    /** The `showMenuOnLeftClick` of the tray icon (no tray in this shell). */
    showMenuOnLeftClick?: boolean;
    /** The `action` of the tray icon (no tray in this shell). */
    action?: (event: unknown) => void;
  }
  /** A tray icon. This shell has no tray: rejects with `plugin tray not found`. */
  class TrayIcon extends Resource {
    /** The tray icon's id. */
    readonly id: string;
    /** This shell has no tray (`plugin:tray|new`): rejects with `plugin tray not found`. */
    static new(options?: TrayIconOptions): Promise<TrayIcon>;
    /** This shell has no tray (`plugin:tray|get_by_id`): rejects with `plugin tray not found`. */
    static getById(id: string): Promise<TrayIcon | null>;
    /** This shell has no tray (`plugin:tray|remove_by_id`): rejects with `plugin tray not found`. */
    static removeById(id: string): Promise<void>;
    /** This shell has no tray (`plugin:tray|set_icon`): rejects with `plugin tray not found`. */
    setIcon(icon: ImageArg | null): Promise<void>;
    /** This shell has no tray (`plugin:tray|set_menu`): rejects with `plugin tray not found`. */
    setMenu(menu: Menu | Submenu | null): Promise<void>;
    /** This shell has no tray (`plugin:tray|set_tooltip`): rejects with `plugin tray not found`. */
    setTooltip(tooltip: string | null): Promise<void>;
    /** This shell has no tray (`plugin:tray|set_title`): rejects with `plugin tray not found`. */
    setTitle(title: string | null): Promise<void>;
    /** This shell has no tray (`plugin:tray|set_visible`): rejects with `plugin tray not found`. */
    setVisible(visible: boolean): Promise<void>;
    /** This shell has no tray (`plugin:tray|set_temp_dir_path`): rejects with `plugin tray not found`. */
    setTempDirPath(path: string | null): Promise<void>;
    /** This shell has no tray (`plugin:tray|set_icon_as_template`): rejects with `plugin tray not found`. */
    setIconAsTemplate(asTemplate: boolean): Promise<void>;
    /** This shell has no tray (`plugin:tray|set_icon_with_as_template`): rejects with `plugin tray not found`. */
    setIconWithAsTemplate(icon: ImageArg | null, asTemplate: boolean): Promise<void>;
    /** This shell has no tray (`plugin:tray|set_show_menu_on_left_click`): rejects with `plugin tray not found`. */
    setShowMenuOnLeftClick(onLeft: boolean): Promise<void>;
  }
  /** Tray icons. This shell has none: every call rejects with `plugin tray not found`. */
  interface TrayModule {
    /** The {@link TrayIcon} class. */
    TrayIcon: typeof TrayIcon;
  }

  // ---- window ------------------------------------------------------------

  /** The light or dark theme. */
  type Theme = 'light' | 'dark';
  /** A monitor, in physical pixels. */
  interface Monitor {
    /** The monitor's name, or null. */
    name: string | null;
    /** Physical pixels per logical pixel. */
    scaleFactor: number;
    /** The top-left corner on the desktop. */
    position: PhysicalPosition;
    /** The monitor's size. */
    size: PhysicalSize;
    /** The part of the monitor that panels and docks leave free: `position` and `size`. */
    workArea: { position: PhysicalPosition; size: PhysicalSize };
  }
  /** The state of a task-bar progress bar. */
  type ProgressBarStatusValue = 'none' | 'normal' | 'indeterminate' | 'paused' | 'error';
  /** A task-bar progress bar (its command is not admitted here). */
  interface ProgressBarState {
    /** The state. */
    status?: ProgressBarStatusValue;
    /** The progress. */
    progress?: number;
  }
  /**
   * A file drag over the window, as {@link LabelledTarget.onDragDropEvent} hands it over: `enter` and
   * `drop` carry the file `paths`; every type but `leave` carries the physical `position` in the window.
   */
  type DragDropEvent =
    | { type: 'enter'; paths: string[]; position: PhysicalPosition }
    | { type: 'over'; position: PhysicalPosition }
    | { type: 'drop'; paths: string[]; position: PhysicalPosition }
    | { type: 'leave' };
  /** The payload of a scale change. */
  interface ScaleFactorChanged {
    /** The new scale factor. */
    scaleFactor: number;
    /** The window's new size in physical pixels. */
    size: { width: number; height: number };
  }
  /** Options of the window and web view constructors. */
  interface WindowOptions {
    /**
     * Only make the object for an existing label; without it the constructor asks the shell to create the
     * window or web view, which this shell does not admit (the object then emits its page-local `error`
     * event).
     */
    skip?: boolean;
    [option: string]: unknown;
  }
  /** A size of either kind. */
  type AnySize = LogicalSize | PhysicalSize | Size;
  /** A position of either kind. */
  type AnyPosition = LogicalPosition | PhysicalPosition | Position;

  /** A close request, as {@link Window.onCloseRequested} hands it to its handler. */
  class CloseRequestedEvent {
    constructor(event: Event<unknown>);
    /** The event name. */
    event: EventName;
    /** The listener id. */
    id: number;
    /** Keeps the window open. */
    preventDefault(): void;
    /** Whether `preventDefault` was called. */
    isPreventDefault(): boolean;
  }

  // What every labelled event target offers (windows and web views).
  /** What windows and web views share: a label and events aimed at it. */
  class LabelledTarget {
    /** The label (`main` for the main window and its web view). */
    label: string;
    /**
     * Listens for an event aimed at this object (`plugin:event|listen` with this object's kind and label as
     * target); the page-local `created` and `error` events stay in the page. Resolves with a function that
     * removes the listener.
     */
    listen<T>(event: EventName, handler: EventCallback<T>): Promise<UnlistenFn>;
    /** As `listen`, for the first event only. */
    once<T>(event: EventName, handler: EventCallback<T>): Promise<UnlistenFn>;
    /**
     * Emits an event to every listener of that name (page-local `created` and `error` go only to this
     * object's own listeners).
     */
    emit<T>(event: string, payload?: T): Promise<void>;
    /**
     * Emits an event to the listeners of a target (page-local `created` and `error` go only to this
     * object's own listeners).
     */
    emitTo<T>(target: string | EventTarget, event: string, payload?: T): Promise<void>;
    /**
     * Calls the handler for every file drag over the window: enter, over, drop and leave (see {@link
     * DragDropEvent}). Resolves with one function that removes all four listeners.
     */
    onDragDropEvent(handler: EventCallback<DragDropEvent>): Promise<UnlistenFn>;
  }

  /**
   * A window of the shell. The reading methods are admitted; the methods that change a window are not, and
   * reject with `Command plugin:window|<command> not allowed by ACL`.
   */
  class Window extends LabelledTarget {
    constructor(label: string, options?: WindowOptions);
    /** Resolves with the window of that label, or null. */
    static getByLabel(label: string): Promise<Window | null>;
    /** The window of the calling page (no command sent). */
    static getCurrent(): Window;
    /** Resolves with every window of the shell. */
    static getAll(): Promise<Window[]>;
    /** Resolves with the first window that has the focus, or null. */
    static getFocusedWindow(): Promise<Window | null>;

    /**
     * Resolves with the window's scale factor: physical pixels per logical pixel
     * (`plugin:window|scale_factor`). Rejects with `window not found` when the window's label names no
     * window.
     */
    scaleFactor(): Promise<number>;
    /**
     * Resolves with the position of the window's client area on the desktop
     * (`plugin:window|inner_position`); 0, 0 under Wayland, which gives a client no global coordinates.
     * Rejects with `window not found` when the window's label names no window.
     */
    innerPosition(): Promise<PhysicalPosition>;
    /**
     * Resolves with the position of the window's outer frame (`plugin:window|outer_position`); 0, 0 under
     * Wayland. Rejects with `window not found` when the window's label names no window.
     */
    outerPosition(): Promise<PhysicalPosition>;
    /**
     * Resolves with the size of the window's client area (`plugin:window|inner_size`). Rejects with `window
     * not found` when the window's label names no window.
     */
    innerSize(): Promise<PhysicalSize>;
    /**
     * Resolves with the size of the window including its decorations (`plugin:window|outer_size`). Rejects
     * with `window not found` when the window's label names no window.
     */
    outerSize(): Promise<PhysicalSize>;
    /**
     * Resolves with whether the window is fullscreen (`plugin:window|is_fullscreen`). Rejects with `window
     * not found` when the window's label names no window.
     */
    isFullscreen(): Promise<boolean>;
    /**
     * Resolves with whether the window is minimized (`plugin:window|is_minimized`). Rejects with `window
     * not found` when the window's label names no window.
     */
    isMinimized(): Promise<boolean>;
    /**
     * Resolves with whether the window is maximized (`plugin:window|is_maximized`). Rejects with `window
     * not found` when the window's label names no window.
     */
    isMaximized(): Promise<boolean>;
    /**
     * Resolves with whether the window is focused (`plugin:window|is_focused`). Rejects with `window not
     * found` when the window's label names no window.
     */
    isFocused(): Promise<boolean>;
    /**
     * Resolves with whether the window is decorated (`plugin:window|is_decorated`). Rejects with `window
     * not found` when the window's label names no window.
     */
    isDecorated(): Promise<boolean>;
    /**
     * Resolves with whether the window is resizable (`plugin:window|is_resizable`). Rejects with `window
     * not found` when the window's label names no window.
     */
    isResizable(): Promise<boolean>;
    /**
     * Resolves with whether the window is maximizable (`plugin:window|is_maximizable`). Rejects with
     * `window not found` when the window's label names no window.
     */
    isMaximizable(): Promise<boolean>;
    /**
     * Resolves with whether the window is minimizable (`plugin:window|is_minimizable`). Rejects with
     * `window not found` when the window's label names no window.
     */
    isMinimizable(): Promise<boolean>;
    /**
     * Resolves with whether the window is closable (`plugin:window|is_closable`). Rejects with `window not
     * found` when the window's label names no window.
     */
    isClosable(): Promise<boolean>;
    /**
     * Resolves with whether the window is visible (`plugin:window|is_visible`). Rejects with `window not
     * found` when the window's label names no window.
     */
    isVisible(): Promise<boolean>;
    /**
     * Resolves with whether the window is enabled (`plugin:window|is_enabled`). Rejects with `window not
     * found` when the window's label names no window.
     */
    isEnabled(): Promise<boolean>;
    /**
     * Resolves with whether the window is always on top (`plugin:window|is_always_on_top`). Rejects with
     * `window not found` when the window's label names no window.
     */
    isAlwaysOnTop(): Promise<boolean>;
    /**
     * Resolves with the window title (`plugin:window|title`). Rejects with `window not found` when the
     * window's label names no window.
     */
    title(): Promise<string>;
    /**
     * Resolves with the window's theme, `light` or `dark` (`plugin:window|theme`). Rejects with `window not
     * found` when the window's label names no window.
     */
    theme(): Promise<Theme | null>;
    /**
     * Admitted, but not implemented here (`plugin:window|activity_name`): rejects with `Command activity_name
     * not found`.
     */
    activityName(): Promise<string>;
    /**
     * Admitted, but not implemented here (`plugin:window|scene_identifier`): rejects with `Command
     * scene_identifier not found`.
     */
    sceneIdentifier(): Promise<string>;

    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|center not allowed by
     * ACL`.
     */
    center(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|close not allowed by
     * ACL`.
     */
    close(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|destroy not allowed by
     * ACL`.
     */
    destroy(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|hide not allowed by ACL`.
     */
    hide(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|show not allowed by ACL`.
     */
    show(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|maximize not allowed by
     * ACL`.
     */
    maximize(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|unmaximize not allowed by
     * ACL`.
     */
    unmaximize(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|toggle_maximize not
     * allowed by ACL`.
     */
    toggleMaximize(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|minimize not allowed by
     * ACL`.
     */
    minimize(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|unminimize not allowed by
     * ACL`.
     */
    unminimize(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_focus not allowed by
     * ACL`.
     */
    setFocus(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|start_dragging not
     * allowed by ACL`.
     */
    startDragging(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_effects not allowed
     * by ACL`.
     */
    clearEffects(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|request_user_attention
     * not allowed by ACL`.
     */
    requestUserAttention(requestType: number | null): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_resizable not allowed
     * by ACL`.
     */
    setResizable(resizable: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_enabled not allowed
     * by ACL`.
     */
    setEnabled(enabled: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_maximizable not
     * allowed by ACL`.
     */
    setMaximizable(maximizable: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_minimizable not
     * allowed by ACL`.
     */
    setMinimizable(minimizable: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_closable not allowed
     * by ACL`.
     */
    setClosable(closable: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_title not allowed by
     * ACL`.
     */
    setTitle(title: string): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_decorations not
     * allowed by ACL`.
     */
    setDecorations(decorations: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_shadow not allowed by
     * ACL`.
     */
    setShadow(enable: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_effects not allowed
     * by ACL`.
     */
    setEffects(effects: { effects: string[]; state?: string; radius?: number; color?: string }): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_always_on_top not
     * allowed by ACL`.
     */
    setAlwaysOnTop(alwaysOnTop: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_always_on_bottom not
     * allowed by ACL`.
     */
    setAlwaysOnBottom(alwaysOnBottom: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_content_protected not
     * allowed by ACL`.
     */
    setContentProtected(protected_: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_size not allowed by
     * ACL`.
     */
    setSize(size: AnySize): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_min_size not allowed
     * by ACL`.
     */
    setMinSize(size: AnySize | null): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_max_size not allowed
     * by ACL`.
     */
    setMaxSize(size: AnySize | null): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_size_constraints not
     * allowed by ACL`.
     */
    setSizeConstraints(constraints: Record<string, number | undefined> | null): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_position not allowed
     * by ACL`.
     */
    setPosition(position: AnyPosition): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_fullscreen not
     * allowed by ACL`.
     */
    setFullscreen(fullscreen: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_simple_fullscreen not
     * allowed by ACL`.
     */
    setSimpleFullscreen(fullscreen: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_focusable not allowed
     * by ACL`.
     */
    setFocusable(focusable: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_icon not allowed by
     * ACL`.
     */
    setIcon(icon: ImageArg): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_skip_taskbar not
     * allowed by ACL`.
     */
    setSkipTaskbar(skip: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_cursor_grab not
     * allowed by ACL`.
     */
    setCursorGrab(grab: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_cursor_visible not
     * allowed by ACL`.
     */
    setCursorVisible(visible: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_cursor_icon not
     * allowed by ACL`.
     */
    setCursorIcon(icon: string): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_cursor_position not
     * allowed by ACL`.
     */
    setCursorPosition(position: AnyPosition): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_ignore_cursor_events
     * not allowed by ACL`.
     */
    setIgnoreCursorEvents(ignore: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_background_color not
     * allowed by ACL`.
     */
    setBackgroundColor(color: string | [number, number, number, number?]): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|start_resize_dragging not
     * allowed by ACL`.
     */
    startResizeDragging(direction: string): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_badge_count not
     * allowed by ACL`.
     */
    setBadgeCount(count?: number): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_badge_label not
     * allowed by ACL`.
     */
    setBadgeLabel(label?: string): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_overlay_icon not
     * allowed by ACL`.
     */
    setOverlayIcon(icon?: ImageArg): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_progress_bar not
     * allowed by ACL`.
     */
    setProgressBar(state: ProgressBarState): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command
     * plugin:window|set_visible_on_all_workspaces not allowed by ACL`.
     */
    setVisibleOnAllWorkspaces(visible: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_title_bar_style not
     * allowed by ACL`.
     */
    setTitleBarStyle(style: 'visible' | 'transparent' | 'overlay'): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:window|set_theme not allowed by
     * ACL`.
     */
    setTheme(theme?: Theme | null): Promise<void>;

    /**
     * Calls the handler with the new physical size each time the client area changes size. Resolves with a
     * function that removes the listener.
     */
    onResized(handler: EventCallback<PhysicalSize>): Promise<UnlistenFn>;
    /**
     * Calls the handler with the new physical position each time the window moves. Resolves with a function
     * that removes the listener.
     */
    onMoved(handler: EventCallback<PhysicalPosition>): Promise<UnlistenFn>;
    /**
     * Calls the handler when the user asks to close the window; unless it calls `preventDefault`, the page
     * then calls `destroy`, which this shell refuses, so a page that registers this handler keeps the
     * window from closing through its title-bar button. Resolves with a function that removes the listener.
     */
    onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<UnlistenFn>;
    /**
     * Calls the handler with true when the window gains the focus and false when it loses it. Resolves with
     * one function that removes both listeners.
     */
    onFocusChanged(handler: EventCallback<boolean>): Promise<UnlistenFn>;
    /**
     * Calls the handler when the window's scale factor changes. Resolves with a function that removes the
     * listener.
     */
    onScaleChanged(handler: EventCallback<ScaleFactorChanged>): Promise<UnlistenFn>;
    /**
     * Calls the handler with the new theme when the desktop's theme changes. Resolves with a function that
     * removes the listener.
     */
    onThemeChanged(handler: EventCallback<Theme>): Promise<UnlistenFn>;
  }

  /** Windows and monitors, with the size and position classes. */
  interface WindowModule extends Dpi {
    /** The {@link Window} class. */
    Window: typeof Window;
    /** The {@link CloseRequestedEvent} class. */
    CloseRequestedEvent: typeof CloseRequestedEvent;
    /** The window of the calling page (no command sent). */
    getCurrentWindow(): Window;
    /** Resolves with every window of the shell (`plugin:window|get_all_windows`). */
    getAllWindows(): Promise<Window[]>;
    /** Resolves with the monitor the calling window is on, or null (`plugin:window|current_monitor`). */
    currentMonitor(): Promise<Monitor | null>;
    /** Resolves with the primary monitor, or null (`plugin:window|primary_monitor`). */
    primaryMonitor(): Promise<Monitor | null>;
    /**
     * Resolves with the monitor that holds that desktop point in physical pixels, or null
     * (`plugin:window|monitor_from_point`).
     */
    monitorFromPoint(x: number, y: number): Promise<Monitor | null>;
    /** Resolves with every monitor (`plugin:window|available_monitors`). */
    availableMonitors(): Promise<Monitor[]>;
    /**
     * Resolves with the pointer's position on the desktop, with fractions
     * (`plugin:window|cursor_position`).
     */
    cursorPosition(): Promise<PhysicalPosition>;
    /** Kinds of attention request (their command is not admitted here). */
    UserAttentionType: { readonly Critical: 1; readonly Informational: 2; readonly [code: number]: string };
    /** The states of a progress bar (their command is not admitted here). */
    ProgressBarStatus: {
      /** `none` */
      readonly None: 'none';
      /** `normal` */
      readonly Normal: 'normal';
      /** `indeterminate` */
      readonly Indeterminate: 'indeterminate';
      /** `paused` */
      readonly Paused: 'paused';
      /** `error` */
      readonly Error: 'error';
    };
    /** Window effect names (their command is not admitted here). */
    Effect: { readonly [name: string]: string };
    /** Window effect states (their command is not admitted here). */
    EffectState: {
      /** `followsWindowActiveState` */
      readonly FollowsWindowActiveState: 'followsWindowActiveState';
      /** `active` */
      readonly Active: 'active';
      /** `inactive` */
      readonly Inactive: 'inactive';
    };
  }

  // ---- webview and webviewWindow ------------------------------------------

  /**
   * The methods of a web view. Only `position` and `size` are admitted; the others reject with `Command
   * plugin:webview|<command> not allowed by ACL`.
   */
  interface WebviewMethods {
    /**
     * Resolves with the web view's position inside its window (`plugin:webview|webview_position`). Rejects
     * with `webview not found` when its label names no web view.
     */
    position(): Promise<PhysicalPosition>;
    /**
     * Resolves with the web view's size (`plugin:webview|webview_size`). Rejects with `webview not found`
     * when its label names no web view.
     */
    size(): Promise<PhysicalSize>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:webview|webview_close not
     * allowed by ACL`.
     */
    close(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:webview|webview_hide not allowed
     * by ACL`.
     */
    hide(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:webview|webview_show not allowed
     * by ACL`.
     */
    show(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:webview|set_webview_focus not
     * allowed by ACL`.
     */
    setFocus(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:webview|clear_all_browsing_data
     * not allowed by ACL`.
     */
    clearAllBrowsingData(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:webview|set_webview_size not
     * allowed by ACL`.
     */
    setSize(size: AnySize): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:webview|set_webview_position not
     * allowed by ACL`.
     */
    setPosition(position: AnyPosition): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:webview|set_webview_auto_resize
     * not allowed by ACL`.
     */
    setAutoResize(autoResize: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:webview|set_webview_zoom not
     * allowed by ACL`.
     */
    setZoom(scaleFactor: number): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command
     * plugin:webview|set_webview_background_color not allowed by ACL`.
     */
    setBackgroundColor(color: string | [number, number, number, number?] | null): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:webview|reparent not allowed by
     * ACL`.
     */
    reparent(window: string | { label: string }): Promise<void>;
  }
  interface Webview extends WebviewMethods {}
  /** A web view of the shell, inside a window. */
  class Webview extends LabelledTarget {
    constructor(window: { label: string }, label: string, options?: WindowOptions);
    /** The window that holds the web view. */
    window: { label: string };
    /** Resolves with the web view of that label, or null. */
    static getByLabel(label: string): Promise<Webview | null>;
    /** The web view of the calling page (no command sent). */
    static getCurrent(): Webview;
    /** Resolves with every web view of the shell. */
    static getAll(): Promise<Webview[]>;
  }
  /** Web views. */
  interface WebviewModule {
    /** The {@link Webview} class. */
    Webview: typeof Webview;
    /** The web view of the calling page (no command sent). */
    getCurrentWebview(): Webview;
    /**
     * Resolves with every web view of the shell, each with its window (`plugin:webview|get_all_webviews`).
     */
    getAllWebviews(): Promise<Webview[]>;
  }

  interface WebviewWindow extends Pick<WebviewMethods, 'position' | 'size' | 'setZoom' | 'setAutoResize' | 'reparent' | 'clearAllBrowsingData'> {}
  /**
   * A window and its web view under one label: the window's methods, plus the web view's where the window
   * has none.
   */
  class WebviewWindow extends Window {
    constructor(label: string, options?: WindowOptions);
    /** Resolves with the web view window of that label, or null. */
    static getByLabel(label: string): Promise<WebviewWindow | null>;
    /** The web view window of the calling page (no command sent). */
    static getCurrent(): WebviewWindow;
    /** Resolves with one web view window per window of the shell. */
    static getAll(): Promise<WebviewWindow[]>;
  }
  /** Windows with their web view. */
  interface WebviewWindowModule {
    /** The {@link WebviewWindow} class. */
    WebviewWindow: typeof WebviewWindow;
    /** The web view window of the calling page (no command sent). */
    getCurrentWebviewWindow(): WebviewWindow;
    /** Resolves with one web view window per window of the shell (`plugin:window|get_all_windows`). */
    getAllWebviewWindows(): Promise<WebviewWindow[]>;
  }

  // ---- app -----------------------------------------------------------------

  /** A package format. */
  type BundleTypeValue = 'nsis' | 'msi' | 'deb' | 'rpm' | 'appimage' | 'app';
  /** The application's identity. */
  interface AppModule {
    /** Resolves with the product name, `Trellune` (`plugin:app|name`). */
    getName(): Promise<string>;
    /** Resolves with the product version, for example `0.1.0` (`plugin:app|version`). */
    getVersion(): Promise<string>;
    /** Resolves with the application identifier, `fr.trellune.desktop` (`plugin:app|identifier`). */
    getIdentifier(): Promise<string>;
    /**
     * Resolves with the package format recorded in the executable: `deb` in the Debian package, `appimage`
     * in the AppDir (and the plain build), or null when none is recorded (`plugin:app|bundle_type`).
     */
    getBundleType(): Promise<BundleTypeValue | null>;
    /** Resolves with true (`plugin:app|supports_multiple_windows`). */
    supportsMultipleWindows(): Promise<boolean>;
    /**
     * Resolves with the version of the shell machinery, separate from the product version
     * (`plugin:app|shell_version`).
     */
    getShellVersion(): Promise<string>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:app|default_window_icon not
     * allowed by ACL`.
     */
    defaultWindowIcon(): Promise<Image | null>;
    /** Not admitted in this shell: the promise rejects with `Command plugin:app|exit not allowed by ACL`. */
    exit(code?: number): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:app|app_hide not allowed by
     * ACL`.
     */
    hide(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:app|app_show not allowed by
     * ACL`.
     */
    show(): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:app|set_app_theme not allowed by
     * ACL`.
     */
    setTheme(theme?: Theme | null): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:app|set_dock_visibility not
     * allowed by ACL`.
     */
    setDockVisibility(visible: boolean): Promise<void>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:app|fetch_data_store_identifiers
     * not allowed by ACL`.
     */
    fetchDataStoreIdentifiers(): Promise<number[][]>;
    /**
     * Not admitted in this shell: the promise rejects with `Command plugin:app|remove_data_store not
     * allowed by ACL`.
     */
    removeDataStore(uuid: number[]): Promise<void>;
    /**
     * Listens for the back button through {@link Core.addPluginListener}; rejects with `Command
     * plugin:app|registerListener not allowed by ACL`.
     */
    onBackButtonPress(handler: (payload: { canGoBack: boolean }) => void): Promise<PluginListener>;
    /** The package formats. */
    BundleType: {
      /** `nsis` */
      readonly Nsis: 'nsis';
      /** `msi` */
      readonly Msi: 'msi';
      /** `deb`: the Debian package. */
      readonly Deb: 'deb';
      /** `rpm` */
      readonly Rpm: 'rpm';
      /** `appimage`: the AppDir or AppImage. */
      readonly AppImage: 'appimage';
      /** `app` */
      readonly App: 'app';
    };
  }

  // ---- mocks ---------------------------------------------------------------

  /** Options of {@link MocksModule.mockIPC}. */
  interface MockIpcOptions {
    /** Also answer the event commands in the page, so that emitted events reach the page's own listeners. */
    shouldMockEvents?: boolean;
  }
  /** Test helpers that replace the bridge inside the page; they send nothing to the shell. */
  interface MocksModule {
    /** Answers every `invoke` with the given handler instead of the shell. */
    mockIPC(handler: (cmd: string, payload?: InvokeArgs, options?: InvokeOptions) => unknown, options?: MockIpcOptions): void;
    /** Pretends that the page runs in the window `current` and that the other labels are windows too. */
    mockWindows(current: string, ...additionalWindows: string[]): void;
    /** Makes `convertFileSrc` build URLs as on the named operating system. */
    mockConvertFileSrc(osName: string): void;
    /** Restores what the other mocks replaced. */
    clearMocks(): void;
  }

  // ---- notification (added by the notification page API) -----------------

  /** A file attached to a notification (not shown by this shell). */
  interface NotificationAttachment {
    /** The attachment's id (required). */
    id: string;
    /** Its address; must be an absolute URL. */
    url: string;
  }
  /**
   * A notification. The shell shows `title`, `body`, `icon` and `sound` (as the sound-name hint); it checks
   * the type of every field it knows and ignores the others. A field of the wrong type rejects the send
   * with ``invalid args `options` for command `notify`: <reason>``.
   */
  interface NotificationOptions {
    /** An integer in the signed 32-bit range; a random one when absent. */
    id?: number;
    /** The channel (not used by this shell). */
    channelId?: string;
    /** The summary line; the product name when absent. */
    title?: string;
    /** The body text. */
    body?: string;
    /**
     * A schedule; a scheduled notification is shown at once. An `every` schedule with an unknown kind
     * rejects with `unknown every kind '<kind>'`.
     */
    schedule?: unknown;
    /** Not shown by this shell. */
    largeBody?: string;
    /** Not shown by this shell. */
    summary?: string;
    /** Not used by this shell. */
    actionTypeId?: string;
    /** Not used by this shell. */
    group?: string;
    /** Must be a boolean; not used by this shell. */
    groupSummary?: boolean;
    /** The sound name passed to the desktop as a hint. */
    sound?: string;
    /** Must be an array of strings; not shown by this shell. */
    inboxLines?: string[];
    /**
     * The application icon the desktop shows with the notification; the shell's own icon name, `trellune`, when absent.
     */
    icon?: string;
    /** Not shown by this shell. */
    largeIcon?: string;
    /** Not used by this shell. */
    iconColor?: string;
    /** Attachments; each needs an `id` and an absolute `url`. */
    attachments?: NotificationAttachment[];
    /** Any JSON values; not used by this shell. */
    extra?: Record<string, unknown>;
    /** Must be a boolean; not used by this shell. */
    ongoing?: boolean;
    /** Must be a boolean; not used by this shell. */
    autoCancel?: boolean;
    /** Must be a boolean (null is refused). */
    silent?: boolean;
    /** Not a field the shell knows: ignored. */
    visibility?: number;
    /** Not a field the shell knows: ignored. */
    number?: number;
  }
  /** A notification channel (channels are not implemented by this shell). */
  interface NotificationChannel {
    /** The channel id. */
    id: string;
    /** The channel name. */
    name: string;
    /** A description. */
    description?: string;
    /** A sound name. */
    sound?: string;
    /** Whether to use the notification light. */
    lights?: boolean;
    /** The light's colour. */
    lightColor?: string;
    /** Whether to vibrate. */
    vibration?: boolean;
    /** An {@link NotificationModule.Importance} value. */
    importance?: number;
    /** A {@link NotificationModule.Visibility} value. */
    visibility?: number;
  }
  /**
   * Desktop notifications. The page's own `Notification` constructor is replaced too, so `new
   * Notification(title, options)` shows a desktop notification; permission is always granted.
   */
  interface NotificationModule {
    /**
     * Shows a desktop notification (`plugin:notification|notify`); given a string, it is the title. Returns
     * at once; the options object is frozen, and a rejection (a field of the wrong type) surfaces as an
     * unhandled promise rejection in the page. A failure to deliver (no session bus, no notification
     * service) is silent.
     */
    sendNotification(options: NotificationOptions | string): void;
    /** Resolves with true (`plugin:notification|is_permission_granted`): permission is always granted. */
    isPermissionGranted(): Promise<boolean>;
    /** Resolves with `granted` (`plugin:notification|request_permission`). */
    requestPermission(): Promise<NotificationPermission>;
    /**
     * Admitted, but not implemented here (`plugin:notification|register_action_types`): rejects with `Command
     * register_action_types not found`.
     */
    registerActionTypes(types: unknown[]): Promise<void>;
    /**
     * Admitted, but not implemented here (`plugin:notification|get_pending`): rejects with `Command
     * get_pending not found`.
     */
    pending(): Promise<unknown[]>;
    /**
     * Admitted, but not implemented here (`plugin:notification|cancel`): rejects with `Command cancel not
     * found`.
     */
    cancel(notifications: number[]): Promise<void>;
    /**
     * Admitted, but not implemented here (`plugin:notification|cancel`): rejects with `Command cancel not
     * found`.
     */
    cancelAll(): Promise<void>;
    /**
     * Admitted, but not implemented here (`plugin:notification|get_active`): rejects with `Command get_active
     * not found`.
     */
    active(): Promise<unknown[]>;
    /**
     * Admitted, but not implemented here (`plugin:notification|remove_active`): rejects with `Command
     * remove_active not found`.
     */
    removeActive(notifications: Array<{ id: number; tag?: string }>): Promise<void>;
    /**
     * Admitted, but not implemented here (`plugin:notification|remove_active`): rejects with `Command
     * remove_active not found`.
     */
    removeAllActive(): Promise<void>;
    /**
     * Admitted, but not implemented here (`plugin:notification|create_channel`): rejects with `Command
     * create_channel not found`.
     */
    createChannel(channel: NotificationChannel): Promise<void>;
    /**
     * Admitted, but not implemented here (`plugin:notification|delete_channel`): rejects with `Command
     * delete_channel not found`.
     */
    removeChannel(id: string): Promise<void>;
    /**
     * Admitted, but not implemented here (`plugin:notification|list_channels`): rejects with `Command
     * list_channels not found`.
     */
    channels(): Promise<NotificationChannel[]>;
    /**
     * Rejects with `Command plugin:notification|registerListener not allowed by ACL`: this shell has no
     * notification listeners.
     */
    onNotificationReceived(cb: (notification: NotificationOptions) => void): Promise<PluginListener>;
    /**
     * Rejects with `Command plugin:notification|registerListener not allowed by ACL`: this shell has no
     * notification listeners.
     */
    onAction(cb: (notification: NotificationOptions) => void): Promise<PluginListener>;
    /** Builders of {@link NotificationOptions.schedule} values. */
    Schedule: {
      /** At a date, optionally repeating. */
      at(date: Date, repeating?: boolean, allowWhileIdle?: boolean): unknown;
      /**
       * At matching calendar fields (`year`, `month`, `day`, `weekday`, `hour`, `minute`, `second`, each 0
       * to 255).
       */
      interval(interval: Record<string, number>, allowWhileIdle?: boolean): unknown;
      /**
       * Every `count` (0 to 255) units of a kind: `year`, `month`, `twoWeeks`, `week`, `day`, `hour`,
       * `minute` or `second`.
       */
      every(kind: string, count: number, allowWhileIdle?: boolean): unknown;
    };
    /**
     * The kinds of an `every` schedule: `Year` `year`, `Month` `month`, `TwoWeeks` `twoWeeks`, `Week`
     * `week`, `Day` `day`, `Hour` `hour`, `Minute` `minute`, `Second` `second`.
     */
    ScheduleEvery: { readonly [name: string]: string };
    /** Importance levels of a channel. */
    Importance: { readonly None: 0; readonly Min: 1; readonly Low: 2; readonly Default: 3; readonly High: 4 };
    /** Visibility levels (not a record field: ignored by this shell). */
    Visibility: { readonly Secret: -1; readonly Private: 0; readonly Public: 1 };
  }

  // ---- the global object ---------------------------------------------------

  /** The page bridge, `window.__TRELLUNE__`: one frozen object per module. */
  interface Global {
    /** The application's identity. */
    readonly app: AppModule;
    /** The bridge primitives. */
    readonly core: Core;
    /** Size and position classes. */
    readonly dpi: Dpi;
    /** Events. */
    readonly event: EventModule;
    /** Images. */
    readonly image: ImageModule;
    /** Native menus. */
    readonly menu: MenuModule;
    /** Test helpers that replace the bridge inside the page. */
    readonly mocks: MocksModule;
    /** Paths and the user's directories. */
    readonly path: PathModule;
    /** Tray icons (none in this shell). */
    readonly tray: TrayModule;
    /** Web views. */
    readonly webview: WebviewModule;
    /** Windows with their web view. */
    readonly webviewWindow: WebviewWindowModule;
    /** Windows and monitors. */
    readonly window: WindowModule;
    /** Desktop notifications. */
    readonly notification: NotificationModule;
  }
}

declare global {
  /** The page bridge: present only inside the Trellune desktop shell. */
  // eslint-disable-next-line no-var
  var __TRELLUNE__: TrelluneApi.Global | undefined;
  /** True inside the Trellune desktop shell. */
  // eslint-disable-next-line no-var
  var isTrellune: true | undefined;
}
