// Test helper: a host (components/hostbehaviour.h) that keeps what it is told
// (texts in passing, warnings, notices) as UTF-8, from any thread; everything
// else answers as without a user. Installed while it lives, the host before
// it put back at its end.
#pragma once

#include "components/hostbehaviour.h"
#include "core/flock.h"
#include "vdtest/utf8.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vdtest {

class TellingHost : public IHostBehaviour
{
public:
	struct Notice
	{
		std::string key, text;
		bool fresh = false;
	};

	TellingHost () : before (setHostBehaviour (this)) {}
	~TellingHost () { setHostBehaviour (before); }
	TellingHost (const TellingHost&) = delete;
	TellingHost& operator= (const TellingHost&) = delete;

	std::vector<std::string> transients () const { return copy (told.transients); }
	std::vector<std::string> warnings () const { return copy (told.warnings); }
	std::vector<Notice> notices () const
	{
		std::lock_guard<std::mutex> hold (lock);
		return told.notices;
	}
	/** Waits for the first text in passing (a state, never a time: generous
	 * for a loaded machine); false when none came. */
	bool waitForTransient (int seconds = 30) const
	{
		auto deadline = std::chrono::steady_clock::now () + std::chrono::seconds (seconds);
		while (transients ().empty () && std::chrono::steady_clock::now () < deadline)
			std::this_thread::sleep_for (std::chrono::milliseconds (5));
		return !transients ().empty ();
	}
	void clear ()
	{
		std::lock_guard<std::mutex> hold (lock);
		told = {};
	}

	void tellTransient (const char16* text, int32) override { keep (told.transients, text); }
	void tellWarning (const char16* text) override { keep (told.warnings, text); }
	void tellNotice (const char8* key, const char16* text, bool fresh) override
	{
		std::lock_guard<std::mutex> hold (lock);
		told.notices.push_back ({key ? key : "", utf8 (text ? text : u""), fresh});
	}

	/** The texts shown busy, and whether one still shows. */
	std::vector<std::string> busyTexts () const { return copy (told.busy); }
	bool isBusyShown () const
	{
		std::lock_guard<std::mutex> hold (lock);
		return busyShown;
	}
	void showBusy (const char16* text) override
	{
		keep (told.busy, text);
		std::lock_guard<std::mutex> hold (lock);
		busyShown = true;
	}
	void endBusy () override
	{
		std::lock_guard<std::mutex> hold (lock);
		busyShown = false;
	}

	void addIdleClient (CmObject*) override {}
	void removeIdleClient (CmObject*) override {}
	ILock& getIdleLock () override { return idleLock; }
	void addKeyboardHook (IKeyboardHook*) override {}
	void removeKeyboardHook (IKeyboardHook*) override {}
	bool hasKeyboardHook (IKeyboardHook*) const override { return false; }
	uint32 clockMilliseconds () override { return 0; }
	bool isMainThread () override { return true; }
	int32 getModifiers () override { return 0; }
	void setModifiers (int32) override {}
	bool isDoubleClick () override { return false; }
	bool detectDrag () override { return false; }
	bool trackStep () override { return false; }
	bool isWaitCursorShown () override { return false; }
	void setWaitCursor (bool) override {}
	int32 askWithForm (const char8*, FUnknown*, const char16*, const char16*) override { return 0; }
	CmObject* disableFrontWindow () override { return nullptr; }
	void enableWindow (CmObject*) override {}
	CmObject* findWindowOfType (int32) override { return nullptr; }
	CmObject* findWindowShowing (FUnknown*) override { return nullptr; }
	void bringWindowToFront (CmObject*) override {}
	void redrawWindows () override {}

private:
	struct Told
	{
		std::vector<std::string> transients, warnings, busy;
		std::vector<Notice> notices;
	};

	void keep (std::vector<std::string>& into, const char16* text)
	{
		std::lock_guard<std::mutex> hold (lock);
		into.push_back (utf8 (text ? text : u""));
	}
	std::vector<std::string> copy (const std::vector<std::string>& texts) const
	{
		std::lock_guard<std::mutex> hold (lock);
		return texts;
	}

	mutable std::mutex lock;
	Told told;
	bool busyShown = false;
	FLock idleLock;
	IHostBehaviour* before;
};

} // namespace vdtest
