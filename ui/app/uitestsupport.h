// Test helpers of the user interface: a scope that gives a test the headless
// platform in its first-use state, private well-known folders and empty hook
// lists, and puts back everything process-wide it touched when it ends.
#pragma once

#include "core/onetimeprocedure.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlesskeys.h"
#include "platform/headless/headlessservices.h"
#include "storage/sysfolders.h"
#include "ui/app/ualert.h"
#include "ui/app/uiservices.h"
#include "ui/app/ulocale.h"
#include "ui/graphics/uscheme.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace uitest {

/** The program's transient messages (uiServices ().showPopupMessage) told
 * while it lives, in order; the handler before it is put back at its end. */
class PopupMessages
{
public:
	PopupMessages () : before (uiServices ().showPopupMessage)
	{
		uiServices ().showPopupMessage = [this] (const char16* text, int32) { told.emplace_back (text ? text : u""); };
	}
	~PopupMessages () { uiServices ().showPopupMessage = before; }
	PopupMessages (const PopupMessages&) = delete;
	PopupMessages& operator= (const PopupMessages&) = delete;

	std::vector<std::u16string> told;

private:
	decltype (UIServices::showPopupMessage) before;
};

class HeadlessScope
{
public:
	HeadlessScope () : savedServices (uiServices ()), savedFolder (std::filesystem::current_path ())
	{
		const SysFolders::Kind kinds[] = {SysFolders::kHome,
		                                  SysFolders::kPreferences,
		                                  SysFolders::kUserApplicationSupport,
		                                  SysFolders::kLocalApplicationSupport,
		                                  SysFolders::kTemporaryItems,
		                                  SysFolders::kProgramFolder};
		int index = 0;
		for (SysFolders::Kind kind : kinds)
		{
			std::filesystem::path folder = temp.path () / ("folder" + std::to_string (index++));
			std::filesystem::create_directories (folder);
			SysFolders::setOverride (kind, folder.string ().c_str ());
		}
		HeadlessEventHandler::instance ().reset ();
		HeadlessServices::reset ();
		ULocale::instance ().reset ();
		savedHooks = OneTimeProcedure::setStateAside (); // back in the destructor
		// Alerts of a kind show the alert window, as in the program.
		savedKindAlerts = setKindAlertHandler (&showKindAlert);
	}

	~HeadlessScope ()
	{
		if (int32 hits = platform ().countModalWatchdogHits ())
			ADD_FAILURE () << hits << " modal loop(s) never ended; the watchdog ended them";
		HeadlessEventHandler::instance ().reset ();
		HeadlessServices::reset ();
		ULocale::instance ().reset ();
		OneTimeProcedure::restoreState (savedHooks);
		UScheme::releaseAll ();
		uiServices () = savedServices;
		setKindAlertHandler (savedKindAlerts);
		for (int32 kind = 0; kind < SysFolders::kNumKinds; kind++)
			SysFolders::setOverride ((SysFolders::Kind)kind, nullptr);
		// The application makes its own folder the current one.
		std::error_code error;
		std::filesystem::current_path (savedFolder, error);
	}

	HeadlessEventHandler& platform () { return HeadlessEventHandler::instance (); }
	/** Posts each key's press and release (5 ms later) to arrive once a
	 * dialog runs: the first after firstDelay ms, the next spacing ms apart. */
	void postKeyPresses (const std::vector<uint32>& keysyms, int32 firstDelay = 50, int32 spacing = 20)
	{
		int32 delay = firstDelay;
		for (uint32 keysym : keysyms)
		{
			HeadlessKeyEvent key;
			key.keysym = keysym;
			platform ().postKey (key, true, delay);
			platform ().postKey (key, false, delay + 5);
			delay += spacing;
		}
	}
	/** The folder that stands for the program's own files. */
	std::filesystem::path programFolder () const { return temp.path () / "folder5"; }
	const std::filesystem::path& root () const { return temp.path (); }

private:
	vdtest::TempFolder temp;
	UIServices savedServices;
	std::filesystem::path savedFolder;
	OneTimeProcedure::SavedState savedHooks;
	KindAlertHandler savedKindAlerts = nullptr;
};

/** The key of the layout's letter (lower case) with the native Control
 * held, as the platform hands it on (Ctrl+Z: the Command-key shortcut). */
inline UKeyCode controlKey (char16 letter)
{
	HeadlessKeyEvent press;
	press.keysym = letter;
	press.state = kNativeControl;
	for (uint16 code = 8; code < 256 && press.keyCode == 0; code++)
		if (HeadlessKeys::layoutCharacter (code) == letter)
			press.keyCode = code;
	return HeadlessKeys::translateKeyEvent (press);
}

/** Scripts a drag in screen coordinates: a press at the first point, a move
 * to each further point 20 ms apart, a release at the last one, then runs
 * the clock 100 ms past it. With held (native modifier bits) the modifiers
 * go down just before the event numbered heldFrom (0: the press) and up
 * after the release. */
inline void scriptDrag (HeadlessEventHandler& p, const std::vector<Point>& points, uint32 held = 0,
                        size_t heldFrom = 0)
{
	int32 t = 0;
	for (size_t i = 0; i < points.size (); ++i)
	{
		if (held && i == heldFrom)
		{
			HeadlessEvent mod;
			mod.kind = HeadlessEvent::kModifiers;
			mod.key.state = held;
			p.postEvent (mod, t += 5);
		}
		HeadlessEvent e;
		e.kind = i == 0 ? HeadlessEvent::kMouseDown : HeadlessEvent::kMouseMove;
		e.where = points[i];
		p.postEvent (e, t += 20);
	}
	HeadlessEvent up;
	up.kind = HeadlessEvent::kMouseUp;
	up.where = points.back ();
	p.postEvent (up, t += 20);
	if (held)
	{
		HeadlessEvent mod;
		mod.kind = HeadlessEvent::kModifiers;
		p.postEvent (mod, t += 5);
	}
	p.advance (t + 100);
}

} // namespace uitest
