// `dpi`: sizes and positions in logical or physical pixels.

const { serialisedAs } = parts.core;

// The two fields from (a, b), from an object holding them, or from an object
// whose member named by the kind holds them.
function readPair(target, kind, [first, second], args) {
  let source = args[0];
  if (args.length !== 1) source = { [first]: args[0], [second]: args[1] };
  else if (source && typeof source[kind] === 'object') source = source[kind];
  target.type = kind;
  target[first] = source[first];
  target[second] = source[second];
}

class LogicalSize {
  constructor(...args) { readPair(this, 'Logical', ['width', 'height'], args); }
  toPhysical(scaleFactor) { return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor); }
}

class PhysicalSize {
  constructor(...args) { readPair(this, 'Physical', ['width', 'height'], args); }
  toLogical(scaleFactor) { return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor); }
}

class LogicalPosition {
  constructor(...args) { readPair(this, 'Logical', ['x', 'y'], args); }
  toPhysical(scaleFactor) { return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor); }
}

class PhysicalPosition {
  constructor(...args) { readPair(this, 'Physical', ['x', 'y'], args); }
  toLogical(scaleFactor) { return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor); }
}

for (const C of [LogicalSize, PhysicalSize]) {
  serialisedAs(C.prototype, function () { return { width: this.width, height: this.height }; });
}
for (const C of [LogicalPosition, PhysicalPosition]) {
  serialisedAs(C.prototype, function () { return { x: this.x, y: this.y }; });
}

// Either kind of size, converted on demand.
class Size {
  constructor(size) { this.size = size; }
  toLogical(scaleFactor) { return this.size instanceof LogicalSize ? this.size : this.size.toLogical(scaleFactor); }
  toPhysical(scaleFactor) { return this.size instanceof PhysicalSize ? this.size : this.size.toPhysical(scaleFactor); }
}
serialisedAs(Size.prototype, function () {
  return { [this.size.type]: { width: this.size.width, height: this.size.height } };
});

class Position {
  constructor(position) { this.position = position; }
  toLogical(scaleFactor) {
    return this.position instanceof LogicalPosition ? this.position : this.position.toLogical(scaleFactor);
  }
  toPhysical(scaleFactor) {
    return this.position instanceof PhysicalPosition ? this.position : this.position.toPhysical(scaleFactor);
  }
}
serialisedAs(Position.prototype, function () {
  return { [this.position.type]: { x: this.position.x, y: this.position.y } };
});

// Arguments that take a size or a position accept either the bare value or
// its wrapper; the shell always receives the wrapper's form.
const asSize = (value) => (value && !(value instanceof Size) ? new Size(value) : value);
const asPosition = (value) => (value && !(value instanceof Position) ? new Position(value) : value);

const dpi = { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition, Size, Position };

parts.dpi = { PhysicalSize, PhysicalPosition, asSize, asPosition, dpi };
