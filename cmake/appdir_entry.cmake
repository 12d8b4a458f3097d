# Copies the desktop entry into the AppDir with the version that the AppImage
# tool names its output after.
#   cmake -DSOURCE=entry.desktop -DTARGET=AppDir/entry.desktop -DVERSION=x.y.z -P appdir_entry.cmake
file(READ ${SOURCE} entry)
file(WRITE ${TARGET} "${entry}X-AppImage-Version=${VERSION}\n")
