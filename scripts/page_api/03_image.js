// `image`: shell-side images.

const { invoke, Resource } = parts.core;

class Image extends Resource {
  static async new(rgba, width, height) {
    return new Image(await invoke('@@image|new@@', { rgba, width, height }));
  }

  static async fromBytes(bytes) {
    return new Image(await invoke('@@image|from_bytes@@', { bytes }));
  }

  static async fromPath(path) {
    return new Image(await invoke('@@image|from_path@@', { path }));
  }

  async rgba() {
    return new Uint8Array(await invoke('@@image|rgba@@', { rid: this.rid }));
  }

  size() {
    return invoke('@@image|size@@', { rid: this.rid });
  }
}

// The form of an image argument: an Image travels as its resource id.
function transformImage(image) {
  if (image == null || typeof image === 'string') return image;
  return image instanceof Image ? image.rid : image;
}

const image = { Image, transformImage };

parts.image = { Image, transformImage, image };
