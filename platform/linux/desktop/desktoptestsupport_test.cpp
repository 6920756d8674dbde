// The test support of desktoptestsupport.h (compiled into the test binary
// only).
#include "platform/linux/desktop/desktoptestsupport.h"

#include "core/fmessage.h"
#include "core/systhread.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"

#include <X11/XKBlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace desktoptest {

namespace {

// Answers 0 when the program could not start, else a process id the caller must reap with waitpid,
// or the ended child stays a zombie. argv needs at least the program's name, which is looked up in
// PATH. Standard error is inherited, so a tool's complaints show in the test output.
int spawn (const std::vector<std::string>& argv, const std::string& outPath, const std::string& inPath)
{
	std::vector<char*> args;
	for (const std::string& arg : argv)
		args.push_back (const_cast<char*> (arg.c_str ()));
	args.push_back (nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init (&actions);
	posix_spawn_file_actions_addopen (&actions, 1, outPath.empty () ? "/dev/null" : outPath.c_str (),
	                                  O_WRONLY | O_CREAT | O_TRUNC, 0600);
	posix_spawn_file_actions_addopen (&actions, 0, inPath.empty () ? "/dev/null" : inPath.c_str (), O_RDONLY, 0);
	pid_t pid = 0;
	int error = posix_spawnp (&pid, args[0], &actions, nullptr, args.data (), environ);
	posix_spawn_file_actions_destroy (&actions);
	return error == 0 ? pid : 0;
}

// One folder serves the whole process and the names are fixed, so a later call writes over an
// earlier file. runTool and startTool use different input names: a tool run while another is in
// the background does not truncate what that one still reads.
std::string tempFile (const char* name)
{
	static vdtest::TempFolder folder;
	return (folder.path () / name).string ();
}

} // namespace

bool pumpUntil (const std::function<bool ()>& done, int32 ms)
{
	// In slices of 5 ms: what done looks at may change outside the loop (a
	// child process ends).
	int64 deadline = SysThread::monotonicNanoseconds () + (int64)ms * 1000000;
	for (;;)
	{
		// The time is taken before done is asked, so done gets its turn even with ms 0, and once
		// more when the deadline has passed.
		int64 now = SysThread::monotonicNanoseconds ();
		if (done ())
			return true;
		if (now >= deadline)
			return false;
		CocoaEventHandler::instance ().iterateUntil (std::min (deadline, now + 5000000), done);
	}
}

void pumpFor (int32 ms)
{
	pumpUntil ([] { return false; }, ms);
}

int runTool (const std::vector<std::string>& argv, std::string* out, const std::string& input)
{
	std::string outPath = out ? tempFile ("tool.out") : "";
	std::string inPath;
	if (!input.empty ())
	{
		inPath = tempFile ("tool.in");
		// The temporary stream closes at the end of this statement, so the input is written out
		// before the child opens it.
		std::ofstream (inPath, std::ios::binary) << input;
	}
	int pid = spawn (argv, outPath, inPath);
	if (pid == 0)
		return -1;
	int status = 0;
	bool reaped = false;
	// This is asked again after it was true: pumpUntil repeats the question that iterateUntil was
	// given. A child can be reaped only once; without the flag a second waitpid would answer -1
	// and the ended tool would look as if it still ran.
	bool ended = pumpUntil ([&] { return reaped || (reaped = waitpid (pid, &status, WNOHANG) == pid); }, 20000);
	if (!ended)
	{
		kill (pid, SIGKILL);
		waitpid (pid, &status, 0);
		return -1;
	}
	if (out)
	{
		std::ifstream file (outPath, std::ios::binary);
		out->assign (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char> ());
	}
	// A tool ended by a signal has no exit status and answers -1 too.
	return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

int startTool (const std::vector<std::string>& argv, const std::string& input)
{
	std::string inPath;
	if (!input.empty ())
	{
		inPath = tempFile ("background.in");
		std::ofstream (inPath, std::ios::binary) << input;
	}
	return spawn (argv, "", inPath);
}

void stopTool (int pid)
{
	// 0 is what startTool answers on failure, and kill with 0 would signal our own process group.
	if (pid <= 0)
		return;
	int status = 0;
	if (waitpid (pid, &status, WNOHANG) == pid)
		return;
	kill (pid, SIGTERM);
	waitpid (pid, &status, 0);
}

bool awaitTool (int pid, int32 ms)
{
	if (pid <= 0)
		return false;
	int status = 0;
	bool ended = false;
	pumpUntil ([&] { return ended = ended || waitpid (pid, &status, WNOHANG) == pid; }, ms);
	if (!ended)
		stopTool (pid);
	return ended;
}

bool makeGesture (const std::vector<std::string>& words, bool busy)
{
	std::vector<std::string> argv{"xdotool"};
	argv.insert (argv.end (), words.begin (), words.end ());
	const int tool = startTool (argv);
	if (tool <= 0)
		return false;
	if (!busy)
	{
		awaitTool (tool);
		return true;
	}
	int status = 0;
	bool ended = false;
	// 400 rounds of 50 ms make the same 20 s that awaitTool allows by default. Sleeping instead of
	// pumping is what leaves the gesture's events queued.
	for (int i = 0; i < 400 && !ended; i++)
	{
		ended = waitpid (tool, &status, WNOHANG) == tool;
		if (!ended)
			std::this_thread::sleep_for (std::chrono::milliseconds (50));
	}
	if (!ended)
		stopTool (tool);
	return true;
}

std::vector<uint32> screenPixels (int32 left, int32 top, int32 width, int32 height)
{
	std::vector<uint32> pixels;
	std::string path = tempFile ("screen.xwd");
	int status = runTool ({"xwd", "-root", "-silent", "-out", path});
	if (status != 0)
	{
		std::fprintf (stderr, "xwd: %d\n", status);
		return pixels;
	}
	std::ifstream file (path, std::ios::binary);
	std::vector<unsigned char> data ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char> ());
	// Reading past the end gives 0, so a header cut off before its pixel size yields 0 bytes a
	// pixel and the check below turns it away.
	auto word = [&data] (size_t offset) -> uint32 {
		if (offset + 4 > data.size ())
			return 0;
		return (uint32)data[offset] << 24 | (uint32)data[offset + 1] << 16 | (uint32)data[offset + 2] << 8 |
		       data[offset + 3];
	};
	// The header: its size, then fields of 32 bits, big-endian.
	uint32 headerSize = word (0);
	uint32 screenWidth = word (16);
	uint32 screenHeight = word (20);
	uint32 byteOrder = word (28);
	uint32 bitsPerPixel = word (44);
	uint32 bytesPerLine = word (48);
	uint32 colours = word (76);
	const uint32 bytes = bitsPerPixel / 8;
	// left and top are known not to be negative before the sums, which are widened to 64 bits so
	// that they cannot wrap round and let a rectangle past the edge through.
	if ((bytes != 3 && bytes != 4) || left < 0 || top < 0 || width <= 0 || height <= 0 ||
	    (uint64)left + width > screenWidth || (uint64)top + height > screenHeight)
		return pixels;
	pixels.reserve ((size_t)width * height);
	for (int32 y = top; y < top + height; y++)
		for (int32 x = left; x < left + width; x++)
		{
			// The pixels follow the header and the colour table of 12 bytes an entry. With a
			// header of 107 bytes, 256 colours, 7680 bytes a line and 4 bytes a pixel, point (10,
			// 2) starts at 107 + 3072 + 15360 + 40 = 18579.
			size_t offset = headerSize + (size_t)colours * 12 + (size_t)y * bytesPerLine + (size_t)x * bytes;
			if (offset + bytes > data.size ())
				return {};
			uint32 pixel = 0;
			// Byte order 0 stores the lowest byte first: 33 22 11 00 gives 0x00112233. In the
			// other order the bytes are picked from the end, so 00 11 22 33 gives the same value.
			for (uint32 i = 0; i < bytes; i++)
				pixel |= (uint32)data[offset + (byteOrder == 0 ? i : bytes - 1 - i)] << (8 * i);
			pixels.push_back (pixel & 0xFFFFFF);
		}
	return pixels;
}

int64 screenPixel (int32 rootX, int32 rootY)
{
	std::vector<uint32> pixels = screenPixels (rootX, rootY, 1, 1);
	return pixels.empty () ? -1 : pixels[0];
}

int64 screenPixelBecomes (int32 rootX, int32 rootY, int64 expected, int32 ms)
{
	return screenPixelWhen (rootX, rootY, [&] (int64 pixel) { return pixel == expected; }, ms);
}

int64 screenPixelWhen (int32 rootX, int32 rootY, const std::function<bool (int64)>& ready, int32 ms)
{
	int64 pixel = -1;
	// Each try takes a whole new dump, and runTool pumps the main context while xwd runs, so
	// handlers can run inside the question itself.
	pumpUntil ([&] { return ready (pixel = screenPixel (rootX, rootY)); }, ms);
	return pixel;
}

std::vector<uint32> screenPixelsWhen (int32 left, int32 top, int32 width, int32 height,
                                      const std::function<bool (const std::vector<uint32>&)>& ready, int32 ms)
{
	std::vector<uint32> pixels;
	pumpUntil (
	    [&] {
		    pixels = screenPixels (left, top, width, height);
		    // A dump that could not be read never reaches ready; it counts as not ready and is
		    // tried again.
		    return !pixels.empty () && ready (pixels);
	    },
	    ms);
	return pixels;
}

unsigned long windowId (void* gtkWindow)
{
	GdkWindow* window = gtk_widget_get_window (GTK_WIDGET (gtkWindow));
	// A widget not realized yet has no GdkWindow and answers 0.
	return window ? GDK_WINDOW_XID (window) : 0;
}

std::vector<std::string> heldInput ()
{
	std::vector<std::string> held;
	GdkDisplay* display = gdk_display_get_default ();
	if (!display || !GDK_IS_X11_DISPLAY (display))
		return held;
	Display* x = GDK_DISPLAY_XDISPLAY (display);
	char keys[32] = {};
	XQueryKeymap (x, keys);
	// The keymap holds one bit a keycode, and X keycodes start at 8. Keycode 38 is bit 6 of byte
	// 4.
	for (int code = 8; code < 256; code++)
		if (keys[code / 8] & (1 << (code % 8)))
		{
			// Group 0, level 0 names the key without modifiers: a held Shift does not turn "a"
			// into "A". A key without a name is listed by its keycode.
			const KeySym sym = XkbKeycodeToKeysym (x, (KeyCode)code, 0, 0);
			const char* name = sym != NoSymbol ? XKeysymToString (sym) : nullptr;
			held.push_back (name ? std::string (name) : std::to_string (code));
		}
	Window root = 0, child = 0;
	int rootX = 0, rootY = 0, winX = 0, winY = 0;
	unsigned int mask = 0;
	if (XQueryPointer (x, DefaultRootWindow (x), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
		for (int button = 1; button <= 5; button++)
			if (mask & (Button1Mask << (button - 1)))
				held.push_back ("button " + std::to_string (button));
	return held;
}

void releaseHeldInput ()
{
	// The list is read once, before the first release. "button 3" loses its 7 leading characters
	// and leaves "3" for mouseup.
	for (const std::string& what : heldInput ())
		if (what.rfind ("button ", 0) == 0)
			runTool ({"xdotool", "mouseup", what.substr (7)});
		else
			runTool ({"xdotool", "keyup", what});
}

DesktopWindow* platformWindowOf (UWindow* window)
{
	// An overlay has no native window and answers null, so openOnScreen cannot succeed for one.
	IPlatformWindow* platform = window ? window->getPlatformWindow () : nullptr;
	return platform ? DesktopWindow::fromNative (static_cast<GtkWidget*> (platform->getNativeWindow ())) : nullptr;
}

bool openOnScreen (UWindow* window, bool activate)
{
	window->open ();
	// The platform window is looked up anew at each try, since handlers run in between may have
	// closed it.
	if (!pumpUntil ([&] {
		    DesktopWindow* p = platformWindowOf (window);
		    return p && p->getWidget () && gtk_widget_get_mapped (p->getWidget ()) && p->countDraws () > 0;
	    }))
		return false;
	if (!activate)
		return true;
	window->activateWindow ();
	return pumpUntil ([&] { return UDesktop::instance ()->getActiveWindow () == window; });
}

int32 IdleClient::handleMessage (FMessage* message)
{
	if (message->hasId ("Idle") && onIdle)
		onIdle ();
	return 1;
}

// The services are copied before the controller is made, so the destructor can put back what was
// there before it.
DesktopScope::DesktopScope () : savedServices (uiServices ())
{
	const SysFolders::Kind kinds[] = {SysFolders::kHome, SysFolders::kPreferences, SysFolders::kUserApplicationSupport,
	                                  SysFolders::kLocalApplicationSupport, SysFolders::kTemporaryItems,
	                                  SysFolders::kProgramFolder};
	int index = 0;
	for (SysFolders::Kind kind : kinds)
	{
		std::filesystem::path folder = temp.path () / ("folder" + std::to_string (index++));
		std::filesystem::create_directories (folder);
		SysFolders::setOverride (kind, folder.string ().c_str ());
	}
	// Made only after the overrides, so whatever the controller looks up in these folders is
	// already private.
	controllerObject = std::make_unique<UController> (1);
}

DesktopScope::~DesktopScope ()
{
	// Lets work still queued run while the controller and its folders exist.
	pumpFor (50);
	// The display is the whole binary's: a key a test leaves down eats the
	// next press of it in any later test (the server takes a press of a key
	// it holds down as no new press), so a test fails where it left it.
	std::vector<std::string> held = heldInput ();
	if (!held.empty ())
	{
		std::string names;
		for (const std::string& what : held)
			names += (names.empty () ? "" : ", ") + what;
		ADD_FAILURE () << "the test left held on the display: " << names;
		releaseHeldInput ();
	}
	// The controller goes first, while the private folders are still in force. The temporary
	// folder itself is a member and outlives this body.
	controllerObject.reset ();
	uiServices () = savedServices;
	// Clears every kind, including one a test overrode beyond the six set by the constructor.
	for (int32 kind = 0; kind < SysFolders::kNumKinds; kind++)
		SysFolders::setOverride ((SysFolders::Kind)kind, nullptr);
}

} // namespace desktoptest
