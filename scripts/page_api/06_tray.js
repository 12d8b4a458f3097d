// `tray`: tray icons. This shell has none; every call fails as the shell
// answers.

const { invoke, Channel, Resource } = parts.core;
const { transformImage } = parts.image;

const trayMenu = (menu) => (menu ? [menu.rid, menu.kind] : null);

class TrayIcon extends Resource {
  #id;

  constructor(rid, id) {
    super(rid);
    this.#id = id;
  }

  get id() { return this.#id; }

  static async new(options) {
    const handler = new Channel(options && options.action);
    let sent = null;
    if (options) {
      sent = { ...options, icon: transformImage(options.icon), menu: trayMenu(options.menu) };
      delete sent.action;
    }
    const [rid, id] = await invoke('@@tray|new@@', { options: sent, handler });
    return new TrayIcon(rid, id);
  }

  static async getById(id) {
    const rid = await invoke('@@tray|get_by_id@@', { id });
    return rid == null ? null : new TrayIcon(rid, id);
  }

  static removeById(id) {
    return invoke('@@tray|remove_by_id@@', { id });
  }

  #call(key, args) { return invoke(key, { rid: this.rid, ...args }); }

  setIcon(icon) { return this.#call('@@tray|set_icon@@', { icon: transformImage(icon) }); }
  setMenu(menu) { return this.#call('@@tray|set_menu@@', { menu: trayMenu(menu) }); }
  setTooltip(tooltip) { return this.#call('@@tray|set_tooltip@@', { tooltip }); }
  setTitle(title) { return this.#call('@@tray|set_title@@', { title }); }
  setVisible(visible) { return this.#call('@@tray|set_visible@@', { visible }); }
  setTempDirPath(path) { return this.#call('@@tray|set_temp_dir_path@@', { path }); }
  setIconAsTemplate(asTemplate) { return this.#call('@@tray|set_icon_as_template@@', { asTemplate }); }
  setIconWithAsTemplate(icon, asTemplate) {
    return this.#call('@@tray|set_icon_with_as_template@@', { icon: transformImage(icon), asTemplate });
  }
  setShowMenuOnLeftClick(onLeft) { return this.#call('@@tray|set_show_menu_on_left_click@@', { onLeft }); }
}

const tray = { TrayIcon };

parts.tray = { tray };
