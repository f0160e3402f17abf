#pragma once
// lcms2 inside this library: every call gets a context of its own whose error handler keeps
// the last message for the calling thread, so nothing goes to stderr and nothing aborts.

#include <lcms2.h>

#include <memory>
#include <string>

namespace orbelin::colour::lcms {

// A context with our error handler; deleted with the object.
struct ContextDeleter {
    void operator()(void* context) const { cmsDeleteContext(cmsContext(context)); }
};
using Context = std::unique_ptr<void, ContextDeleter>;
Context NewContext();

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(cmsHPROFILE(profile)); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// The last message lcms2 gave on this thread, then forgotten.
std::string TakeError();

// The profile for bytes, opened in context; empty bytes open sRGB. Null with *why on failure.
Profile Open(cmsContext context, const void* bytes, std::size_t size, std::string* why);

} // namespace orbelin::colour::lcms
