// Answers a request of one of the shell's schemes with an HttpResponse.
#pragma once

#include <webkit2/webkit2.h>

#include "base/http_response.hpp"

namespace trellune {

// Finishes `request` with the response's status, headers and body; the
// page reads Content-Type from the header map. Main thread only.
void finishSchemeRequest(WebKitURISchemeRequest* request, const HttpResponse& response);
// The same, handing the body to the engine without copying it.
void finishSchemeRequest(WebKitURISchemeRequest* request, HttpResponse&& response);

// Finishes `request` with a load error carrying `message`.
void failSchemeRequest(WebKitURISchemeRequest* request, const char* message);

}  // namespace trellune
