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

const pathCall = (name, args) => invoke('plugin:path|' + name, args);

const path = {
  BaseDirectory,
  resolveResource: (resourcePath) =>
    pathCall('resolve_directory', { directory: BaseDirectory.Resource, path: resourcePath }),
  join: (...paths) => pathCall('join', { paths }),
  resolve: (...paths) => pathCall('resolve', { paths }),
  normalize: (p) => pathCall('normalize', { path: p }),
  dirname: (p) => pathCall('dirname', { path: p }),
  extname: (p) => pathCall('extname', { path: p }),
  basename: (p, ext) => pathCall('basename', { path: p, ext }),
  isAbsolute: (p) => pathCall('is_absolute', { path: p }),
  sep: () => internals.plugins.path.sep,
  delimiter: () => internals.plugins.path.delimiter,
};
// appCacheDir, audioDir, ...: one function per base directory.
for (const name of BASE_DIRECTORIES) {
  const member = name[0].toLowerCase() + name.slice(1) + 'Dir';
  path[member] = () => pathCall('resolve_directory', { directory: BaseDirectory[name] });
}

parts.path = { path };
