// Path module: the separators of this platform's paths.
'use strict';

window['@@INTERNALS@@'].plugins.path = Object.freeze({ sep: '/', delimiter: ':' });
