// Declarations for the page bridge global object of the Trellune desktop
// shell, `window.__TRELLUNE__`, and the shell-presence flag `isTrellune`.
// Add this folder to a project (for example as a file dependency) and the
// global is typed; nothing here emits code.

export namespace TrelluneApi {
  // ---- core ------------------------------------------------------------

  type InvokeArgs = Record<string, unknown> | number[] | ArrayBuffer | Uint8Array;
  interface InvokeOptions {
    headers?: HeadersInit;
  }

  class Channel<T = unknown> {
    constructor(onmessage?: (response: T) => void);
    readonly id: number;
    onmessage: (response: T) => void;
    cleanupCallback(): void;
    toJSON(): string;
  }

  class PluginListener {
    constructor(plugin: string, event: string, channelId: number);
    readonly plugin: string;
    readonly event: string;
    readonly channelId: number;
    unregister(): Promise<void>;
  }

  type PermissionState = 'granted' | 'denied' | 'prompt' | 'prompt-with-rationale';

  class Resource {
    constructor(rid: number);
    readonly rid: number;
    close(): Promise<void>;
  }

  interface Core {
    invoke<T = unknown>(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T>;
    transformCallback<T = unknown>(callback?: (response: T) => void, once?: boolean): number;
    convertFileSrc(filePath: string, protocol?: string): string;
    Channel: typeof Channel;
    PluginListener: typeof PluginListener;
    addPluginListener<T>(plugin: string, event: string, cb: (payload: T) => void): Promise<PluginListener>;
    checkPermissions<T>(plugin: string): Promise<T>;
    requestPermissions<T>(plugin: string): Promise<T>;
    Resource: typeof Resource;
    readonly SERIALIZE_TO_IPC_FN: '__TRELLUNE_TO_IPC_KEY__';
    isTrellune(): boolean;
  }

  // ---- dpi ---------------------------------------------------------------

  class LogicalSize {
    readonly type: 'Logical';
    width: number;
    height: number;
    constructor(width: number, height: number);
    constructor(object: { Logical: { width: number; height: number } } | { width: number; height: number });
    toPhysical(scaleFactor: number): PhysicalSize;
    toJSON(): { width: number; height: number };
  }
  class PhysicalSize {
    readonly type: 'Physical';
    width: number;
    height: number;
    constructor(width: number, height: number);
    constructor(object: { Physical: { width: number; height: number } } | { width: number; height: number });
    toLogical(scaleFactor: number): LogicalSize;
    toJSON(): { width: number; height: number };
  }
  class LogicalPosition {
    readonly type: 'Logical';
    x: number;
    y: number;
    constructor(x: number, y: number);
    constructor(object: { Logical: { x: number; y: number } } | { x: number; y: number });
    toPhysical(scaleFactor: number): PhysicalPosition;
    toJSON(): { x: number; y: number };
  }
  class PhysicalPosition {
    readonly type: 'Physical';
    x: number;
    y: number;
    constructor(x: number, y: number);
    constructor(object: { Physical: { x: number; y: number } } | { x: number; y: number });
    toLogical(scaleFactor: number): LogicalPosition;
    toJSON(): { x: number; y: number };
  }
  class Size {
    size: LogicalSize | PhysicalSize;
    constructor(size: LogicalSize | PhysicalSize);
    toLogical(scaleFactor: number): LogicalSize;
    toPhysical(scaleFactor: number): PhysicalSize;
    toJSON(): { Logical: { width: number; height: number } } | { Physical: { width: number; height: number } };
  }
  class Position {
    position: LogicalPosition | PhysicalPosition;
    constructor(position: LogicalPosition | PhysicalPosition);
    toLogical(scaleFactor: number): LogicalPosition;
    toPhysical(scaleFactor: number): PhysicalPosition;
    toJSON(): { Logical: { x: number; y: number } } | { Physical: { x: number; y: number } };
  }
  interface Dpi {
    LogicalSize: typeof LogicalSize;
    PhysicalSize: typeof PhysicalSize;
    LogicalPosition: typeof LogicalPosition;
    PhysicalPosition: typeof PhysicalPosition;
    Size: typeof Size;
    Position: typeof Position;
  }

  // ---- event -------------------------------------------------------------

  type EventName = string;
  type EventTarget =
    | { kind: 'Any' }
    | { kind: 'AnyLabel'; label: string }
    | { kind: 'App' }
    | { kind: 'Window'; label: string }
    | { kind: 'Webview'; label: string }
    | { kind: 'WebviewWindow'; label: string };
  interface Event<T> {
    event: EventName;
    id: number;
    payload: T;
  }
  type EventCallback<T> = (event: Event<T>) => void;
  type UnlistenFn = () => void;
  interface Options {
    target?: string | EventTarget;
  }
  interface TrelluneEvent {
    readonly WINDOW_RESIZED: 'trellune://resize';
    readonly WINDOW_MOVED: 'trellune://move';
    readonly WINDOW_CLOSE_REQUESTED: 'trellune://close-requested';
    readonly WINDOW_DESTROYED: 'trellune://destroyed';
    readonly WINDOW_FOCUS: 'trellune://focus';
    readonly WINDOW_BLUR: 'trellune://blur';
    readonly WINDOW_SCALE_FACTOR_CHANGED: 'trellune://scale-change';
    readonly WINDOW_THEME_CHANGED: 'trellune://theme-changed';
    readonly WINDOW_CREATED: 'trellune://window-created';
    readonly WINDOW_SUSPENDED: 'trellune://suspended';
    readonly WINDOW_RESUMED: 'trellune://resumed';
    readonly WEBVIEW_CREATED: 'trellune://webview-created';
    readonly DRAG_ENTER: 'trellune://drag-enter';
    readonly DRAG_OVER: 'trellune://drag-over';
    readonly DRAG_DROP: 'trellune://drag-drop';
    readonly DRAG_LEAVE: 'trellune://drag-leave';
  }
  interface EventModule {
    listen<T>(event: EventName, handler: EventCallback<T>, options?: Options): Promise<UnlistenFn>;
    once<T>(event: EventName, handler: EventCallback<T>, options?: Options): Promise<UnlistenFn>;
    emit<T>(event: string, payload?: T): Promise<void>;
    emitTo<T>(target: string | EventTarget, event: string, payload?: T): Promise<void>;
    TrelluneEvent: TrelluneEvent;
  }

  // ---- image -------------------------------------------------------------

  interface ImageSize {
    width: number;
    height: number;
  }
  class Image extends Resource {
    static new(rgba: number[] | Uint8Array | ArrayBuffer, width: number, height: number): Promise<Image>;
    static fromBytes(bytes: number[] | Uint8Array | ArrayBuffer): Promise<Image>;
    static fromPath(path: string): Promise<Image>;
    rgba(): Promise<Uint8Array>;
    size(): Promise<ImageSize>;
  }
  type ImageArg = string | Image | Uint8Array | ArrayBuffer | number[];
  interface ImageModule {
    Image: typeof Image;
    transformImage<T>(image: string | Image | Uint8Array | ArrayBuffer | number[] | null): T;
  }

  // ---- menu --------------------------------------------------------------

  type ItemKind = 'MenuItem' | 'Predefined' | 'Check' | 'Icon' | 'Submenu' | 'Menu';
  interface MenuItemOptions {
    id?: string;
    text: string;
    enabled?: boolean;
    accelerator?: string;
    action?: (id: string) => void;
  }
  interface CheckMenuItemOptions extends MenuItemOptions {
    checked?: boolean;
  }
  interface IconMenuItemOptions extends MenuItemOptions {
    icon?: NativeIconName | ImageArg;
  }
  interface AboutMetadata {
    name?: string;
    version?: string;
    shortVersion?: string;
    authors?: string[];
    comments?: string;
    copyright?: string;
    license?: string;
    website?: string;
    websiteLabel?: string;
    credits?: string;
    icon?: ImageArg;
  }
  type PredefinedItem =
    | 'Separator' | 'Copy' | 'Cut' | 'Paste' | 'SelectAll' | 'Undo' | 'Redo' | 'Minimize' | 'Maximize'
    | 'Fullscreen' | 'Hide' | 'HideOthers' | 'ShowAll' | 'CloseWindow' | 'Quit' | 'Services'
    | 'BringAllToFront' | { About: AboutMetadata | null };
  interface PredefinedMenuItemOptions {
    text?: string;
    item: PredefinedItem;
  }
  type MenuEntry =
    | Submenu | MenuItem | PredefinedMenuItem | CheckMenuItem | IconMenuItem
    | MenuItemOptions | SubmenuOptions | IconMenuItemOptions | PredefinedMenuItemOptions | CheckMenuItemOptions;
  interface SubmenuOptions {
    id?: string;
    text: string;
    enabled?: boolean;
    items?: MenuEntry[];
  }
  interface MenuOptions {
    id?: string;
    items?: MenuEntry[];
  }
  type MenuItemRef = [number, string, ItemKind];
  type PopupPosition = LogicalPosition | PhysicalPosition | Position;
  type WindowArg = string | { label: string } | null;

  class MenuItemBase extends Resource {
    readonly id: string;
    readonly kind: ItemKind;
  }
  interface MenuContainer {
    append(items: MenuEntry | MenuEntry[]): Promise<void>;
    prepend(items: MenuEntry | MenuEntry[]): Promise<void>;
    insert(items: MenuEntry | MenuEntry[], position: number): Promise<void>;
    remove(item: MenuItemBase): Promise<void>;
    removeAt(position: number): Promise<AnyMenuItem | null>;
    items(): Promise<AnyMenuItem[]>;
    get(id: string): Promise<AnyMenuItem | null>;
    popup(at?: PopupPosition | null, window?: WindowArg): Promise<void>;
  }
  interface TextItem {
    text(): Promise<string>;
    setText(text: string): Promise<void>;
  }
  interface EnabledItem {
    isEnabled(): Promise<boolean>;
    setEnabled(enabled: boolean): Promise<void>;
    setAccelerator(accelerator: string | null): Promise<void>;
  }
  interface Menu extends MenuContainer {}
  class Menu extends MenuItemBase {
    static new(options?: MenuOptions): Promise<Menu>;
    static default(): Promise<Menu>;
    setAsAppMenu(): Promise<Menu | null>;
    setAsWindowMenu(window?: WindowArg): Promise<Menu | null>;
  }
  interface Submenu extends MenuContainer, TextItem, EnabledItem {}
  class Submenu extends MenuItemBase {
    static new(options: SubmenuOptions): Promise<Submenu>;
    setAsWindowsMenuForNSApp(): Promise<void>;
    setAsHelpMenuForNSApp(): Promise<void>;
  }
  interface MenuItem extends TextItem, EnabledItem {}
  class MenuItem extends MenuItemBase {
    static new(options: MenuItemOptions): Promise<MenuItem>;
  }
  interface CheckMenuItem extends TextItem, EnabledItem {}
  class CheckMenuItem extends MenuItemBase {
    static new(options: CheckMenuItemOptions): Promise<CheckMenuItem>;
    isChecked(): Promise<boolean>;
    setChecked(checked: boolean): Promise<void>;
  }
  interface IconMenuItem extends TextItem, EnabledItem {}
  class IconMenuItem extends MenuItemBase {
    static new(options: IconMenuItemOptions): Promise<IconMenuItem>;
    setIcon(icon: ImageArg | null): Promise<void>;
  }
  interface PredefinedMenuItem extends TextItem {}
  class PredefinedMenuItem extends MenuItemBase {
    static new(options: PredefinedMenuItemOptions): Promise<PredefinedMenuItem>;
  }
  type AnyMenuItem = Menu | Submenu | MenuItem | CheckMenuItem | IconMenuItem | PredefinedMenuItem;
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
  interface MenuModule {
    Menu: typeof Menu;
    Submenu: typeof Submenu;
    MenuItem: typeof MenuItem;
    CheckMenuItem: typeof CheckMenuItem;
    IconMenuItem: typeof IconMenuItem;
    PredefinedMenuItem: typeof PredefinedMenuItem;
    NativeIcon: { readonly [Name in NativeIconName]: Name };
    itemFromKind(ref: MenuItemRef): AnyMenuItem;
  }

  // ---- path --------------------------------------------------------------

  type BaseDirectoryName =
    | 'Audio' | 'Cache' | 'Config' | 'Data' | 'LocalData' | 'Document' | 'Download' | 'Picture' | 'Public'
    | 'Video' | 'Resource' | 'Temp' | 'AppConfig' | 'AppData' | 'AppLocalData' | 'AppCache' | 'AppLog'
    | 'Desktop' | 'Executable' | 'Font' | 'Home' | 'Runtime' | 'Template';
  type DirectoryFunction = () => Promise<string>;
  interface PathModule {
    BaseDirectory: { readonly [Name in BaseDirectoryName]: number } & { readonly [code: number]: BaseDirectoryName };
    appCacheDir: DirectoryFunction;
    appConfigDir: DirectoryFunction;
    appDataDir: DirectoryFunction;
    appLocalDataDir: DirectoryFunction;
    appLogDir: DirectoryFunction;
    audioDir: DirectoryFunction;
    cacheDir: DirectoryFunction;
    configDir: DirectoryFunction;
    dataDir: DirectoryFunction;
    desktopDir: DirectoryFunction;
    documentDir: DirectoryFunction;
    downloadDir: DirectoryFunction;
    executableDir: DirectoryFunction;
    fontDir: DirectoryFunction;
    homeDir: DirectoryFunction;
    localDataDir: DirectoryFunction;
    pictureDir: DirectoryFunction;
    publicDir: DirectoryFunction;
    resourceDir: DirectoryFunction;
    runtimeDir: DirectoryFunction;
    tempDir: DirectoryFunction;
    templateDir: DirectoryFunction;
    videoDir: DirectoryFunction;
    resolveResource(resourcePath: string): Promise<string>;
    join(...paths: string[]): Promise<string>;
    resolve(...paths: string[]): Promise<string>;
    normalize(path: string): Promise<string>;
    dirname(path: string): Promise<string>;
    extname(path: string): Promise<string>;
    basename(path: string, ext?: string): Promise<string>;
    isAbsolute(path: string): Promise<boolean>;
    sep(): string;
    delimiter(): string;
  }

  // ---- tray --------------------------------------------------------------

  interface TrayIconOptions {
    id?: string;
    icon?: ImageArg;
    menu?: Menu | Submenu;
    tooltip?: string;
    title?: string;
    tempDirPath?: string;
    iconAsTemplate?: boolean;
    showMenuOnLeftClick?: boolean;
    action?: (event: unknown) => void;
  }
  class TrayIcon extends Resource {
    readonly id: string;
    static new(options?: TrayIconOptions): Promise<TrayIcon>;
    static getById(id: string): Promise<TrayIcon | null>;
    static removeById(id: string): Promise<void>;
    setIcon(icon: ImageArg | null): Promise<void>;
    setMenu(menu: Menu | Submenu | null): Promise<void>;
    setTooltip(tooltip: string | null): Promise<void>;
    setTitle(title: string | null): Promise<void>;
    setVisible(visible: boolean): Promise<void>;
    setTempDirPath(path: string | null): Promise<void>;
    setIconAsTemplate(asTemplate: boolean): Promise<void>;
    setIconWithAsTemplate(icon: ImageArg | null, asTemplate: boolean): Promise<void>;
    setShowMenuOnLeftClick(onLeft: boolean): Promise<void>;
  }
  interface TrayModule {
    TrayIcon: typeof TrayIcon;
  }

  // ---- window ------------------------------------------------------------

  type Theme = 'light' | 'dark';
  interface Monitor {
    name: string | null;
    scaleFactor: number;
    position: PhysicalPosition;
    size: PhysicalSize;
    workArea: { position: PhysicalPosition; size: PhysicalSize };
  }
  type ProgressBarStatusValue = 'none' | 'normal' | 'indeterminate' | 'paused' | 'error';
  interface ProgressBarState {
    status?: ProgressBarStatusValue;
    progress?: number;
  }
  type DragDropEvent =
    | { type: 'enter'; paths: string[]; position: PhysicalPosition }
    | { type: 'over'; position: PhysicalPosition }
    | { type: 'drop'; paths: string[]; position: PhysicalPosition }
    | { type: 'leave' };
  interface ScaleFactorChanged {
    scaleFactor: number;
    size: { width: number; height: number };
  }
  interface WindowOptions {
    skip?: boolean;
    [option: string]: unknown;
  }
  type AnySize = LogicalSize | PhysicalSize | Size;
  type AnyPosition = LogicalPosition | PhysicalPosition | Position;

  class CloseRequestedEvent {
    constructor(event: Event<unknown>);
    event: EventName;
    id: number;
    preventDefault(): void;
    isPreventDefault(): boolean;
  }

  // What every labelled event target offers (windows and web views).
  class LabelledTarget {
    label: string;
    listen<T>(event: EventName, handler: EventCallback<T>): Promise<UnlistenFn>;
    once<T>(event: EventName, handler: EventCallback<T>): Promise<UnlistenFn>;
    emit<T>(event: string, payload?: T): Promise<void>;
    emitTo<T>(target: string | EventTarget, event: string, payload?: T): Promise<void>;
    onDragDropEvent(handler: EventCallback<DragDropEvent>): Promise<UnlistenFn>;
  }

  class Window extends LabelledTarget {
    constructor(label: string, options?: WindowOptions);
    static getByLabel(label: string): Promise<Window | null>;
    static getCurrent(): Window;
    static getAll(): Promise<Window[]>;
    static getFocusedWindow(): Promise<Window | null>;

    scaleFactor(): Promise<number>;
    innerPosition(): Promise<PhysicalPosition>;
    outerPosition(): Promise<PhysicalPosition>;
    innerSize(): Promise<PhysicalSize>;
    outerSize(): Promise<PhysicalSize>;
    isFullscreen(): Promise<boolean>;
    isMinimized(): Promise<boolean>;
    isMaximized(): Promise<boolean>;
    isFocused(): Promise<boolean>;
    isDecorated(): Promise<boolean>;
    isResizable(): Promise<boolean>;
    isMaximizable(): Promise<boolean>;
    isMinimizable(): Promise<boolean>;
    isClosable(): Promise<boolean>;
    isVisible(): Promise<boolean>;
    isEnabled(): Promise<boolean>;
    isAlwaysOnTop(): Promise<boolean>;
    title(): Promise<string>;
    theme(): Promise<Theme | null>;
    activityName(): Promise<string>;
    sceneIdentifier(): Promise<string>;

    center(): Promise<void>;
    close(): Promise<void>;
    destroy(): Promise<void>;
    hide(): Promise<void>;
    show(): Promise<void>;
    maximize(): Promise<void>;
    unmaximize(): Promise<void>;
    toggleMaximize(): Promise<void>;
    minimize(): Promise<void>;
    unminimize(): Promise<void>;
    setFocus(): Promise<void>;
    startDragging(): Promise<void>;
    clearEffects(): Promise<void>;
    requestUserAttention(requestType: number | null): Promise<void>;
    setResizable(resizable: boolean): Promise<void>;
    setEnabled(enabled: boolean): Promise<void>;
    setMaximizable(maximizable: boolean): Promise<void>;
    setMinimizable(minimizable: boolean): Promise<void>;
    setClosable(closable: boolean): Promise<void>;
    setTitle(title: string): Promise<void>;
    setDecorations(decorations: boolean): Promise<void>;
    setShadow(enable: boolean): Promise<void>;
    setEffects(effects: { effects: string[]; state?: string; radius?: number; color?: string }): Promise<void>;
    setAlwaysOnTop(alwaysOnTop: boolean): Promise<void>;
    setAlwaysOnBottom(alwaysOnBottom: boolean): Promise<void>;
    setContentProtected(protected_: boolean): Promise<void>;
    setSize(size: AnySize): Promise<void>;
    setMinSize(size: AnySize | null): Promise<void>;
    setMaxSize(size: AnySize | null): Promise<void>;
    setSizeConstraints(constraints: Record<string, number | undefined> | null): Promise<void>;
    setPosition(position: AnyPosition): Promise<void>;
    setFullscreen(fullscreen: boolean): Promise<void>;
    setSimpleFullscreen(fullscreen: boolean): Promise<void>;
    setFocusable(focusable: boolean): Promise<void>;
    setIcon(icon: ImageArg): Promise<void>;
    setSkipTaskbar(skip: boolean): Promise<void>;
    setCursorGrab(grab: boolean): Promise<void>;
    setCursorVisible(visible: boolean): Promise<void>;
    setCursorIcon(icon: string): Promise<void>;
    setCursorPosition(position: AnyPosition): Promise<void>;
    setIgnoreCursorEvents(ignore: boolean): Promise<void>;
    setBackgroundColor(color: string | [number, number, number, number?]): Promise<void>;
    startResizeDragging(direction: string): Promise<void>;
    setBadgeCount(count?: number): Promise<void>;
    setBadgeLabel(label?: string): Promise<void>;
    setOverlayIcon(icon?: ImageArg): Promise<void>;
    setProgressBar(state: ProgressBarState): Promise<void>;
    setVisibleOnAllWorkspaces(visible: boolean): Promise<void>;
    setTitleBarStyle(style: 'visible' | 'transparent' | 'overlay'): Promise<void>;
    setTheme(theme?: Theme | null): Promise<void>;

    onResized(handler: EventCallback<PhysicalSize>): Promise<UnlistenFn>;
    onMoved(handler: EventCallback<PhysicalPosition>): Promise<UnlistenFn>;
    onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<UnlistenFn>;
    onFocusChanged(handler: EventCallback<boolean>): Promise<UnlistenFn>;
    onScaleChanged(handler: EventCallback<ScaleFactorChanged>): Promise<UnlistenFn>;
    onThemeChanged(handler: EventCallback<Theme>): Promise<UnlistenFn>;
  }

  interface WindowModule extends Dpi {
    Window: typeof Window;
    CloseRequestedEvent: typeof CloseRequestedEvent;
    getCurrentWindow(): Window;
    getAllWindows(): Promise<Window[]>;
    currentMonitor(): Promise<Monitor | null>;
    primaryMonitor(): Promise<Monitor | null>;
    monitorFromPoint(x: number, y: number): Promise<Monitor | null>;
    availableMonitors(): Promise<Monitor[]>;
    cursorPosition(): Promise<PhysicalPosition>;
    UserAttentionType: { readonly Critical: 1; readonly Informational: 2; readonly [code: number]: string };
    ProgressBarStatus: {
      readonly None: 'none';
      readonly Normal: 'normal';
      readonly Indeterminate: 'indeterminate';
      readonly Paused: 'paused';
      readonly Error: 'error';
    };
    Effect: { readonly [name: string]: string };
    EffectState: {
      readonly FollowsWindowActiveState: 'followsWindowActiveState';
      readonly Active: 'active';
      readonly Inactive: 'inactive';
    };
  }

  // ---- webview and webviewWindow ------------------------------------------

  interface WebviewMethods {
    position(): Promise<PhysicalPosition>;
    size(): Promise<PhysicalSize>;
    close(): Promise<void>;
    hide(): Promise<void>;
    show(): Promise<void>;
    setFocus(): Promise<void>;
    clearAllBrowsingData(): Promise<void>;
    setSize(size: AnySize): Promise<void>;
    setPosition(position: AnyPosition): Promise<void>;
    setAutoResize(autoResize: boolean): Promise<void>;
    setZoom(scaleFactor: number): Promise<void>;
    setBackgroundColor(color: string | [number, number, number, number?] | null): Promise<void>;
    reparent(window: string | { label: string }): Promise<void>;
  }
  interface Webview extends WebviewMethods {}
  class Webview extends LabelledTarget {
    constructor(window: { label: string }, label: string, options?: WindowOptions);
    window: { label: string };
    static getByLabel(label: string): Promise<Webview | null>;
    static getCurrent(): Webview;
    static getAll(): Promise<Webview[]>;
  }
  interface WebviewModule {
    Webview: typeof Webview;
    getCurrentWebview(): Webview;
    getAllWebviews(): Promise<Webview[]>;
  }

  interface WebviewWindow extends Pick<WebviewMethods, 'position' | 'size' | 'setZoom' | 'setAutoResize' | 'reparent' | 'clearAllBrowsingData'> {}
  class WebviewWindow extends Window {
    constructor(label: string, options?: WindowOptions);
    static getByLabel(label: string): Promise<WebviewWindow | null>;
    static getCurrent(): WebviewWindow;
    static getAll(): Promise<WebviewWindow[]>;
  }
  interface WebviewWindowModule {
    WebviewWindow: typeof WebviewWindow;
    getCurrentWebviewWindow(): WebviewWindow;
    getAllWebviewWindows(): Promise<WebviewWindow[]>;
  }

  // ---- app -----------------------------------------------------------------

  type BundleTypeValue = 'nsis' | 'msi' | 'deb' | 'rpm' | 'appimage' | 'app';
  interface AppModule {
    getName(): Promise<string>;
    getVersion(): Promise<string>;
    getIdentifier(): Promise<string>;
    getBundleType(): Promise<BundleTypeValue | null>;
    supportsMultipleWindows(): Promise<boolean>;
    getShellVersion(): Promise<string>;
    defaultWindowIcon(): Promise<Image | null>;
    exit(code?: number): Promise<void>;
    hide(): Promise<void>;
    show(): Promise<void>;
    setTheme(theme?: Theme | null): Promise<void>;
    setDockVisibility(visible: boolean): Promise<void>;
    fetchDataStoreIdentifiers(): Promise<number[][]>;
    removeDataStore(uuid: number[]): Promise<void>;
    onBackButtonPress(handler: (payload: { canGoBack: boolean }) => void): Promise<PluginListener>;
    BundleType: {
      readonly Nsis: 'nsis';
      readonly Msi: 'msi';
      readonly Deb: 'deb';
      readonly Rpm: 'rpm';
      readonly AppImage: 'appimage';
      readonly App: 'app';
    };
  }

  // ---- mocks ---------------------------------------------------------------

  interface MockIpcOptions {
    shouldMockEvents?: boolean;
  }
  interface MocksModule {
    mockIPC(handler: (cmd: string, payload?: InvokeArgs, options?: InvokeOptions) => unknown, options?: MockIpcOptions): void;
    mockWindows(current: string, ...additionalWindows: string[]): void;
    mockConvertFileSrc(osName: string): void;
    clearMocks(): void;
  }

  // ---- notification (added by the notification page API) -----------------

  interface NotificationAttachment {
    id: string;
    url: string;
  }
  interface NotificationOptions {
    id?: number;
    channelId?: string;
    title: string;
    body?: string;
    schedule?: unknown;
    largeBody?: string;
    summary?: string;
    actionTypeId?: string;
    group?: string;
    groupSummary?: boolean;
    sound?: string;
    inboxLines?: string[];
    icon?: string;
    largeIcon?: string;
    iconColor?: string;
    attachments?: NotificationAttachment[];
    extra?: Record<string, unknown>;
    ongoing?: boolean;
    autoCancel?: boolean;
    silent?: boolean;
    visibility?: number;
    number?: number;
  }
  interface NotificationChannel {
    id: string;
    name: string;
    description?: string;
    sound?: string;
    lights?: boolean;
    lightColor?: string;
    vibration?: boolean;
    importance?: number;
    visibility?: number;
  }
  interface NotificationModule {
    sendNotification(options: NotificationOptions | string): void;
    isPermissionGranted(): Promise<boolean>;
    requestPermission(): Promise<NotificationPermission>;
    registerActionTypes(types: unknown[]): Promise<void>;
    pending(): Promise<unknown[]>;
    cancel(notifications: number[]): Promise<void>;
    cancelAll(): Promise<void>;
    active(): Promise<unknown[]>;
    removeActive(notifications: Array<{ id: number; tag?: string }>): Promise<void>;
    removeAllActive(): Promise<void>;
    createChannel(channel: NotificationChannel): Promise<void>;
    removeChannel(id: string): Promise<void>;
    channels(): Promise<NotificationChannel[]>;
    onNotificationReceived(cb: (notification: NotificationOptions) => void): Promise<PluginListener>;
    onAction(cb: (notification: NotificationOptions) => void): Promise<PluginListener>;
    Schedule: {
      at(date: Date, repeating?: boolean, allowWhileIdle?: boolean): unknown;
      interval(interval: Record<string, number>, allowWhileIdle?: boolean): unknown;
      every(kind: string, count: number, allowWhileIdle?: boolean): unknown;
    };
    ScheduleEvery: { readonly [name: string]: string };
    Importance: { readonly None: 0; readonly Min: 1; readonly Low: 2; readonly Default: 3; readonly High: 4 };
    Visibility: { readonly Secret: -1; readonly Private: 0; readonly Public: 1 };
  }

  // ---- the global object ---------------------------------------------------

  interface Global {
    readonly app: AppModule;
    readonly core: Core;
    readonly dpi: Dpi;
    readonly event: EventModule;
    readonly image: ImageModule;
    readonly menu: MenuModule;
    readonly mocks: MocksModule;
    readonly path: PathModule;
    readonly tray: TrayModule;
    readonly webview: WebviewModule;
    readonly webviewWindow: WebviewWindowModule;
    readonly window: WindowModule;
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
