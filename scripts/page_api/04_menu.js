// `menu`: menus and menu items made by the shell.

const { invoke, Channel, Resource } = parts.core;
const { asPosition } = parts.dpi;
const { transformImage } = parts.image;

// An item inside `items`: an existing object travels as its resource id and
// kind, a new one as its options.
function itemArgument(item) {
  return item instanceof MenuItemBase ? [item.rid, item.kind] : menuOptions(item, true);
}

// Options as the shell takes them: images by resource id, nested items
// turned into arguments, and (for nested new items) `action` as a channel.
function menuOptions(options, withHandler) {
  if (!options || typeof options !== 'object') return options;
  const result = { ...options };
  if ('action' in result) {
    if (withHandler) result.handler = new Channel(result.action);
    delete result.action;
  }
  if ('icon' in result) result.icon = transformImage(result.icon);
  const about = result.item && typeof result.item === 'object' && result.item.About;
  if (about && 'icon' in about) result.item = { About: { ...about, icon: transformImage(about.icon) } };
  if (Array.isArray(result.items)) result.items = result.items.map(itemArgument);
  return result;
}

async function newMenuObject(C, kind, options) {
  const handler = new Channel(options && options.action);
  const [rid, id] = await invoke('@@menu|new@@', { kind, options: options ? menuOptions(options, false) : null, handler });
  return new C(rid, id);
}

class MenuItemBase extends Resource {
  #id;
  #kind;

  constructor(rid, id, kind) {
    super(rid);
    this.#id = id;
    this.#kind = kind;
  }

  get id() { return this.#id; }
  get kind() { return this.#kind; }
}

const menuCall = (self, key, args) => invoke(key, { rid: self.rid, kind: self.kind, ...args });
const menuItemFromAnswer = (answer) => (answer ? itemFromKind(answer) : null);

// Methods shared by the classes that carry them.
const textMethods = {
  text() { return menuCall(this, '@@menu|text@@'); },
  setText(text) { return menuCall(this, '@@menu|set_text@@', { text }); },
};
const enableMethods = {
  isEnabled() { return menuCall(this, '@@menu|is_enabled@@'); },
  setEnabled(enabled) { return menuCall(this, '@@menu|set_enabled@@', { enabled }); },
  setAccelerator(accelerator) { return menuCall(this, '@@menu|set_accelerator@@', { accelerator }); },
};
const containerMethods = {
  append(items) { return menuCall(this, '@@menu|append@@', { items: [].concat(items).map(itemArgument) }); },
  prepend(items) { return menuCall(this, '@@menu|prepend@@', { items: [].concat(items).map(itemArgument) }); },
  insert(items, position) { return menuCall(this, '@@menu|insert@@', { items: [].concat(items).map(itemArgument), position }); },
  remove(item) { return menuCall(this, '@@menu|remove@@', { item: [item.rid, item.kind] }); },
  async removeAt(position) { return menuItemFromAnswer(await menuCall(this, '@@menu|remove_at@@', { position })); },
  async items() { return (await menuCall(this, '@@menu|items@@')).map(itemFromKind); },
  async get(id) { return menuItemFromAnswer(await menuCall(this, '@@menu|get@@', { id })); },
  popup(at, window) {
    return menuCall(this, '@@menu|popup@@', { window: labelOf(window), at: at ? asPosition(at) : null });
  },
};

// A window argument: a window object or a label; none means the caller's.
function labelOf(window) {
  return window == null ? null : typeof window === 'string' ? window : window.label;
}

function withMethods(C, ...tables) {
  for (const table of tables) Object.assign(C.prototype, table);
  return C;
}

class Menu extends MenuItemBase {
  constructor(rid, id) { super(rid, id, 'Menu'); }
  static new(options) { return newMenuObject(Menu, 'Menu', options); }
  static async default() {
    const [rid, id] = await invoke('@@menu|create_default@@');
    return new Menu(rid, id);
  }

  async setAsAppMenu() {
    const previous = await invoke('@@menu|set_as_app_menu@@', { rid: this.rid });
    return previous ? new Menu(previous[0], previous[1]) : null;
  }

  async setAsWindowMenu(window) {
    const previous = await invoke('@@menu|set_as_window_menu@@', { rid: this.rid, window: labelOf(window) });
    return previous ? new Menu(previous[0], previous[1]) : null;
  }
}
withMethods(Menu, containerMethods);

class Submenu extends MenuItemBase {
  constructor(rid, id) { super(rid, id, 'Submenu'); }
  static new(options) { return newMenuObject(Submenu, 'Submenu', options); }
  setAsWindowsMenuForNSApp() { return invoke('@@menu|set_as_windows_menu_for_nsapp@@', { rid: this.rid }); }
  setAsHelpMenuForNSApp() { return invoke('@@menu|set_as_help_menu_for_nsapp@@', { rid: this.rid }); }
}
withMethods(Submenu, containerMethods, textMethods, enableMethods);

class MenuItem extends MenuItemBase {
  constructor(rid, id) { super(rid, id, 'MenuItem'); }
  static new(options) { return newMenuObject(MenuItem, 'MenuItem', options); }
}
withMethods(MenuItem, textMethods, enableMethods);

class CheckMenuItem extends MenuItemBase {
  constructor(rid, id) { super(rid, id, 'Check'); }
  static new(options) { return newMenuObject(CheckMenuItem, 'Check', options); }
  isChecked() { return invoke('@@menu|is_checked@@', { rid: this.rid }); }
  setChecked(checked) { return invoke('@@menu|set_checked@@', { rid: this.rid, checked }); }
}
withMethods(CheckMenuItem, textMethods, enableMethods);

class IconMenuItem extends MenuItemBase {
  constructor(rid, id) { super(rid, id, 'Icon'); }
  static new(options) { return newMenuObject(IconMenuItem, 'Icon', options); }
  setIcon(icon) { return menuCall(this, '@@menu|set_icon@@', { icon: transformImage(icon) }); }
}
withMethods(IconMenuItem, textMethods, enableMethods);

class PredefinedMenuItem extends MenuItemBase {
  constructor(rid, id) { super(rid, id, 'Predefined'); }
  static new(options) { return newMenuObject(PredefinedMenuItem, 'Predefined', options); }
}
withMethods(PredefinedMenuItem, textMethods);

const MENU_CLASSES = {
  Menu, Submenu, MenuItem, Check: CheckMenuItem, Icon: IconMenuItem, Predefined: PredefinedMenuItem,
};

// [rid, id, kind] -> the object of that kind.
function itemFromKind([rid, id, kind]) {
  const C = MENU_CLASSES[kind];
  if (!C) throw new TypeError(`unknown menu item kind ${kind}`);
  return new C(rid, id);
}

// Named icons for icon items; each value is its own name.
const NativeIcon = Object.freeze(Object.fromEntries((
  'Add Advanced Bluetooth Bookmarks Caution ColorPanel ColumnView Computer EnterFullScreen Everyone ' +
  'ExitFullScreen FlowView Folder FolderBurnable FolderSmart FollowLinkFreestanding FontPanel GoLeft ' +
  'GoRight Home IChatTheater IconView Info InvalidDataFreestanding LeftFacingTriangle ListView LockLocked ' +
  'LockUnlocked MenuMixedState MenuOnState MobileMe MultipleDocuments Network Path PreferencesGeneral ' +
  'QuickLook RefreshFreestanding Refresh Remove RevealFreestanding RightFacingTriangle Share Slideshow ' +
  'SmartBadge StatusAvailable StatusNone StatusPartiallyAvailable StatusUnavailable ' +
  'StopProgressFreestanding StopProgress TrashEmpty TrashFull User UserAccounts UserGroup UserGuest'
).split(' ').map((name) => [name, name])));

const menu = {
  Menu, Submenu, MenuItem, CheckMenuItem, IconMenuItem, PredefinedMenuItem, NativeIcon, itemFromKind,
};

parts.menu = { labelOf, menu };
