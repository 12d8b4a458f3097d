// `path`: base directories and path arithmetic, computed by the shell.

const { internals, invoke } = parts.core;

const BASE_DIRECTORIES = [
  'Audio', 'Cache', 'Config', 'Data', 'LocalData', 'Document', 'Download', 'Picture', 'Public', 'Video',
  'Resource', 'Temp', 'AppConfig', 'AppData', 'AppLocalData', 'AppCache', 'AppLog', 'Desktop',
  'Executable', 'Font', 'Home', 'Runtime', 'Template',
];
// Codes from 1, in the order above; each code also maps back to its name.
const BaseDirectory = Object.freeze(Object.fromEntries(
  BASE_DIRECTORIES.flatMap((name, i) => [[name, i + 1], [i + 1, name]])));

const path = {
  BaseDirectory,
  resolveResource: (resourcePath) =>
    invoke('@@path|resolve_directory@@', { directory: BaseDirectory.Resource, path: resourcePath }),
  join: (...paths) => invoke('@@path|join@@', { paths }),
  resolve: (...paths) => invoke('@@path|resolve@@', { paths }),
  normalize: (p) => invoke('@@path|normalize@@', { path: p }),
  dirname: (p) => invoke('@@path|dirname@@', { path: p }),
  extname: (p) => invoke('@@path|extname@@', { path: p }),
  basename: (p, ext) => invoke('@@path|basename@@', { path: p, ext }),
  isAbsolute: (p) => invoke('@@path|is_absolute@@', { path: p }),
  sep: () => internals.plugins.path.sep,
  delimiter: () => internals.plugins.path.delimiter,
};
// appCacheDir, audioDir, ...: one function per base directory.
for (const name of BASE_DIRECTORIES) {
  const member = name[0].toLowerCase() + name.slice(1) + 'Dir';
  path[member] = () => invoke('@@path|resolve_directory@@', { directory: BaseDirectory[name] });
}

parts.path = { path };
