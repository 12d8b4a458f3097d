/*
 * Builds the grant once, on the first call, from constants such as the main window's label and the
 * remote origin pattern.
 */
#include "config/access_grant.hpp"

#include "config/identifiers.hpp"
#include "config/settings.hpp"

namespace trellune {

const AccessGrant& builtinAccessGrant() {
  static const AccessGrant grant{
      .windows = {kMainWindow.label},
      .webviews = {},
      .local = true,
      .remoteOrigins = {ids::kRemoteOriginPattern},
      .permissions = {"core:default", "notification:default"},
  };
  return grant;
}

}  // namespace trellune
