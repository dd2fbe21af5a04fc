// A clipboard manager for the end-to-end tests: it owns CLIPBOARD_MANAGER on the display, and
// when a client asks it to keep its clipboard (SAVE_TARGETS, as GTK does while the application
// ends) it reads the clipboard owner's "image/png" the way a desktop's clipboard manager does,
// writes the bytes into <out file> (whole, by a rename), answers the client and ends.
//   lumo_e2e_clipboard_manager <out file>
// Standard output: "ready" once it owns the selection, then what it was offered and what it kept.
// Exit status: 0 once the image is kept, 1 when the owner offered no image or sent none.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Xlib's macros (None, Bool, Status) last, after every C++ header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

struct Atoms {
  Atom manager;
  Atom save_targets;
  Atom clipboard;
  Atom targets;
  Atom png;
  Atom incr;
  Atom offered;  // where the owner's TARGETS land on our window
  Atom image;    // where its image lands
};

Atoms intern_atoms(Display* x) {
  const auto atom = [x](const char* name) { return XInternAtom(x, name, False); };
  return {atom("CLIPBOARD_MANAGER"), atom("SAVE_TARGETS"),       atom("CLIPBOARD"),
          atom("TARGETS"),           atom("image/png"),          atom("INCR"),
          atom("LUMO_E2E_OFFERED"),  atom("LUMO_E2E_KEPT_IMAGE")};
}

// The property's bytes (and its type), deleted from the window as it is read.
struct Property {
  Atom type = None;
  int format = 0;
  std::string bytes;
};

Property take_property(Display* x, Window window, Atom name) {
  Property out;
  unsigned long items = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  // The length is in 32-bit units: a quarter of a gigabyte at most, far above any test image.
  if (XGetWindowProperty(x, window, name, 0, 1L << 26, True, AnyPropertyType, &out.type,
                         &out.format, &items, &left, &data) == Success &&
      data != nullptr) {
    // Xlib hands format-32 items as longs, whatever the size of a long.
    const std::size_t unit =
        out.format == 32 ? sizeof(long) : static_cast<std::size_t>(out.format / 8);
    out.bytes.assign(reinterpret_cast<const char*>(data), items * unit);
    XFree(data);
  }
  return out;
}

std::string atom_name(Display* x, Atom atom) {
  char* name = XGetAtomName(x, atom);
  std::string out = name != nullptr ? name : "?";
  if (name != nullptr)
    XFree(name);
  return out;
}

bool write_whole(const std::string& path, const std::string& bytes) {
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
      return false;
  }
  std::error_code error;
  std::filesystem::rename(part, path, error);
  return !error;
}

// The client that asked to keep its clipboard, answered once the image is kept (or not).
struct SaveRequest {
  Window requestor = None;
  Atom property = None;
  Time time = CurrentTime;
};

// Tells `requestor` how its request for `target` of `selection` ended: the answer in
// `property`, or None for a refusal.
void notify(Display* x, Window requestor, Atom selection, Atom target, Atom property, Time time) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = x;
  reply.xselection.requestor = requestor;
  reply.xselection.selection = selection;
  reply.xselection.target = target;
  reply.xselection.property = property;
  reply.xselection.time = time;
  XSendEvent(x, requestor, False, NoEventMask, &reply);
  XFlush(x);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <out file>\n", argv[0]);
    return 2;
  }
  const std::string out_path = argv[1];
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) {
    std::fprintf(stderr, "clipboard manager: no display\n");
    return 2;
  }
  const Atoms atoms = intern_atoms(x);
  const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
  // PropertyNotify carries an incremental (INCR) transfer's pieces.
  XSelectInput(x, window, PropertyChangeMask);
  XSetSelectionOwner(x, atoms.manager, window, CurrentTime);
  if (XGetSelectionOwner(x, atoms.manager) != window) {
    std::fprintf(stderr, "clipboard manager: another one owns CLIPBOARD_MANAGER\n");
    return 2;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  SaveRequest request;
  bool incremental = false;
  std::string image;
  const auto finish = [&](bool kept) {
    if (kept)
      kept = write_whole(out_path, image);
    if (kept)
      std::printf("kept image/png %zu bytes\n", image.size());
    else
      std::printf("kept nothing\n");
    std::fflush(stdout);
    notify(x, request.requestor, atoms.manager, atoms.save_targets, kept ? request.property : None,
           request.time);
    XCloseDisplay(x);
    return kept ? 0 : 1;
  };

  while (true) {
    XEvent event;
    XNextEvent(x, &event);
    if (event.type == SelectionRequest && event.xselectionrequest.selection == atoms.manager) {
      const XSelectionRequestEvent& asked = event.xselectionrequest;
      if (asked.target != atoms.save_targets) {
        // Nothing else is offered: refused.
        notify(x, asked.requestor, asked.selection, asked.target, None, asked.time);
        continue;
      }
      request = {asked.requestor, asked.property, asked.time};
      std::printf("asked to keep the clipboard\n");
      std::fflush(stdout);
      XConvertSelection(x, atoms.clipboard, atoms.targets, atoms.offered, window, CurrentTime);
      XFlush(x);
    } else if (event.type == SelectionNotify && event.xselection.selection == atoms.clipboard) {
      const XSelectionEvent& sent = event.xselection;
      if (sent.property == None)
        return finish(false);
      if (sent.target == atoms.targets) {
        const Property offered = take_property(x, window, atoms.offered);
        const auto* list = reinterpret_cast<const long*>(offered.bytes.data());
        bool has_png = false;
        std::string names;
        for (std::size_t i = 0; i < offered.bytes.size() / sizeof(long); ++i) {
          const auto atom = static_cast<Atom>(list[i]);
          has_png = has_png || atom == atoms.png;
          names += " " + atom_name(x, atom);
        }
        std::printf("offered:%s\n", names.c_str());
        std::fflush(stdout);
        if (!has_png)
          return finish(false);
        XConvertSelection(x, atoms.clipboard, atoms.png, atoms.image, window, CurrentTime);
        XFlush(x);
      } else if (sent.target == atoms.png) {
        const Property first = take_property(x, window, atoms.image);
        if (first.type == atoms.incr) {
          // Deleting the INCR property (done by the read) asks the owner for the first piece.
          incremental = true;
          XFlush(x);
          continue;
        }
        image = first.bytes;
        return finish(!image.empty());
      }
    } else if (event.type == PropertyNotify && incremental && event.xproperty.atom == atoms.image &&
               event.xproperty.state == PropertyNewValue) {
      const Property piece = take_property(x, window, atoms.image);
      XFlush(x);
      if (piece.bytes.empty())
        return finish(!image.empty());
      image += piece.bytes;
    }
  }
}
