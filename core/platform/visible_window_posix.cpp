/*
 * Finds out whether a process has a window on the X desktop that is not hidden. HasVisibleWindow
 * checks its preconditions, gets the table of libxcb functions, which is loaded once per process,
 * and opens a connection that lasts for the one call. It then walks the window list kept on the
 * root window and compares each window's process number and state. The answer is true, false when
 * no listed window matches, or none when the question could not be put. Replies are allocated by
 * libxcb and freed in the method that asked for them.
 */
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/environment.h"
#include "platform/process.h"

// Asks the X server, through libxcb loaded at run time (so that the launcher needs no X library to
// start), for a managed window whose _NET_WM_PID is the process. Without X, without libxcb or without
// a window manager that publishes its client list, the answer is unknown.
namespace vellmar::platform {
namespace {

// The few libxcb types used here, laid out as libxcb declares them.
struct XcbConnection;
struct XcbSetup;
struct XcbGenericError;
// Only reached through a pointer from libxcb, so the shortened layout is enough while Root stays
// first. Never copy it or step over it as an array, since its size here is not the real one.
struct XcbScreen {
  std::uint32_t Root;  // the remaining members are not used
};
// Returned and passed by value or filled through a pointer, so size and member order must match
// libxcb exactly.
struct XcbScreenIterator {
  XcbScreen* Data;
  int Rem;
  int Index;
};
struct XcbCookie {
  unsigned int Sequence;
};
struct XcbInternAtomReply {
  std::uint8_t ResponseType;
  std::uint8_t Pad0;
  std::uint16_t Sequence;
  std::uint32_t Length;
  std::uint32_t Atom;
};
// A 32-byte header; the value's bytes follow it in the same allocation and are reached through
// GetPropertyValue.
struct XcbGetPropertyReply {
  std::uint8_t ResponseType;
  std::uint8_t Format;
  std::uint16_t Sequence;
  std::uint32_t Length;
  std::uint32_t Type;
  std::uint32_t BytesAfter;
  std::uint32_t ValueLen;
  std::uint8_t Pad0[12];
};

// Atoms with numbers fixed by the X protocol, which need no lookup on the server.
constexpr std::uint32_t kAtomAtom = 4;
constexpr std::uint32_t kAtomCardinal = 6;
constexpr std::uint32_t kAtomWindow = 33;

// dlsym checks no types, so each signature must agree with the library's own; a wrong one would
// show only when called.
struct Xcb {
  XcbConnection* (*Connect)(const char*, int*);
  int (*ConnectionHasError)(XcbConnection*);
  void (*Disconnect)(XcbConnection*);
  const XcbSetup* (*GetSetup)(XcbConnection*);
  XcbScreenIterator (*SetupRootsIterator)(const XcbSetup*);
  void (*ScreenNext)(XcbScreenIterator*);
  XcbCookie (*InternAtom)(XcbConnection*, std::uint8_t, std::uint16_t, const char*);
  XcbInternAtomReply* (*InternAtomReply)(XcbConnection*, XcbCookie, XcbGenericError**);
  XcbCookie (*GetProperty)(XcbConnection*, std::uint8_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                           std::uint32_t);
  XcbGetPropertyReply* (*GetPropertyReply)(XcbConnection*, XcbCookie, XcbGenericError**);
  void* (*GetPropertyValue)(const XcbGetPropertyReply*);
  int (*GetPropertyValueLength)(const XcbGetPropertyReply*);
};

template <typename Function>
bool Bind(void* library, const char* name, Function& target) {
  target = reinterpret_cast<Function>(::dlsym(library, name));
  return target != nullptr;
}

const Xcb* LoadXcb() {
  // The initializer runs once, even with several threads calling, and a failure is remembered too:
  // later calls get null without another attempt.
  static const Xcb* loaded = []() -> const Xcb* {
    void* library = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!library) return nullptr;
    static Xcb xcb;
    bool ok = Bind(library, "xcb_connect", xcb.Connect) &&
              Bind(library, "xcb_connection_has_error", xcb.ConnectionHasError) &&
              Bind(library, "xcb_disconnect", xcb.Disconnect) && Bind(library, "xcb_get_setup", xcb.GetSetup) &&
              Bind(library, "xcb_setup_roots_iterator", xcb.SetupRootsIterator) &&
              Bind(library, "xcb_screen_next", xcb.ScreenNext) && Bind(library, "xcb_intern_atom", xcb.InternAtom) &&
              Bind(library, "xcb_intern_atom_reply", xcb.InternAtomReply) &&
              Bind(library, "xcb_get_property", xcb.GetProperty) &&
              Bind(library, "xcb_get_property_reply", xcb.GetPropertyReply) &&
              Bind(library, "xcb_get_property_value", xcb.GetPropertyValue) &&
              Bind(library, "xcb_get_property_value_length", xcb.GetPropertyValueLength);
    return ok ? &xcb : nullptr;  // the library stays loaded for the process's life
  }();
  return loaded;
}

class XConnection {
 public:
  XConnection(const Xcb& xcb) : m_xcb(xcb), m_connection(xcb.Connect(nullptr, &m_screen)) {}
  // xcb_connect returns an object even when connecting fails, and that one must be released as
  // well.
  ~XConnection() {
    if (m_connection) m_xcb.Disconnect(m_connection);
  }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  bool Usable() const { return m_connection && !m_xcb.ConnectionHasError(m_connection); }

  // Call only on a usable connection, as a broken one has no setup to read. With DISPLAY ":0.1"
  // m_screen is 1 and the iterator moves one step; it stops at the last screen if the number is
  // too high.
  std::uint32_t Root() const {
    XcbScreenIterator screens = m_xcb.SetupRootsIterator(m_xcb.GetSetup(m_connection));
    for (int i = 0; i < m_screen && screens.Rem > 1; ++i) m_xcb.ScreenNext(&screens);
    return screens.Rem > 0 ? screens.Data->Root : 0;
  }

  /// The atom of an existing name; 0 when the server does not know it.
  std::uint32_t Atom(std::string_view name) const {
    XcbGenericError* error = nullptr;
    // The 1 asks for existing names only, so that the lookup does not create the atom on the
    // server.
    XcbInternAtomReply* reply = m_xcb.InternAtomReply(
        m_connection, m_xcb.InternAtom(m_connection, 1, static_cast<std::uint16_t>(name.size()), name.data()), &error);
    std::free(error);
    std::uint32_t atom = reply ? reply->Atom : 0;
    std::free(reply);
    return atom;
  }

  /// A property of 32-bit items; empty when missing or of another type.
  std::vector<std::uint32_t> Property(std::uint32_t window, std::uint32_t property, std::uint32_t type) const {
    std::vector<std::uint32_t> values;
    // Atom returns 0 for an unknown name, so no window can carry such a property and no request is
    // sent.
    if (property == 0) return values;
    XcbGenericError* error = nullptr;
    // Nothing is deleted (the first 0), and reading starts at offset 0. The length counts 32-bit
    // units, so at most 65536 items come back.
    XcbGetPropertyReply* reply = m_xcb.GetPropertyReply(
        m_connection, m_xcb.GetProperty(m_connection, 0, window, property, type, 0, 1u << 16), &error);
    std::free(error);
    if (reply && reply->Format == 32) {
      const auto* data = static_cast<const std::uint32_t*>(m_xcb.GetPropertyValue(reply));
      // The length is in bytes: 8 bytes are 2 items. On a type mismatch the server sends no value,
      // and the count is 0.
      int count = m_xcb.GetPropertyValueLength(reply) / 4;
      values.assign(data, data + count);
    }
    std::free(reply);
    return values;
  }

 private:
  const Xcb& m_xcb;
  // Must stay declared before m_connection: members are initialized in this order, and Connect
  // writes the screen number here. Declared after it, the 0 would overwrite that number.
  int m_screen = 0;
  XcbConnection* m_connection;
};

bool Contains(const std::vector<std::uint32_t>& values, std::uint32_t value) {
  for (std::uint32_t item : values) {
    if (item == value) return true;
  }
  return false;
}

}  // namespace

std::optional<bool> HasVisibleWindow(int id) {
  auto display = EnvironmentVariable("DISPLAY");
  if (!display || display->empty() || id <= 0) return std::nullopt;
  const Xcb* xcb = LoadXcb();
  if (!xcb) return std::nullopt;
  XConnection x(*xcb);
  if (!x.Usable()) return std::nullopt;
  std::uint32_t clientList = x.Atom("_NET_CLIENT_LIST");
  std::uint32_t pidAtom = x.Atom("_NET_WM_PID");
  std::uint32_t root = x.Root();
  // Without these there is nothing to search or compare, so the answer is unknown instead of
  // false.
  if (clientList == 0 || pidAtom == 0 || root == 0) return std::nullopt;
  std::uint32_t stateAtom = x.Atom("_NET_WM_STATE");
  std::uint32_t hiddenAtom = x.Atom("_NET_WM_STATE_HIDDEN");
  for (std::uint32_t window : x.Property(root, clientList, kAtomWindow)) {
    auto pid = x.Property(window, pidAtom, kAtomCardinal);
    // A window that does not publish its process number gives an empty list and is passed over.
    if (pid.size() != 1 || pid[0] != static_cast<std::uint32_t>(id)) continue;
    // If the server does not know the hidden state's name, no window can be in that state and the
    // check is left out.
    if (hiddenAtom != 0 && Contains(x.Property(window, stateAtom, kAtomAtom), hiddenAtom)) continue;
    return true;
  }
  return false;
}

}  // namespace vellmar::platform
