// The desktop's list of modal windows, the last the topmost: while one runs,
// input for any other window is dropped unless that window belongs to it
// (one of its child windows, its attached sheet, a pop-up over it); events
// without a window are always delivered. Nested runs stack: ending an inner
// one makes the outer one decide again. Windows are opaque handles here.
// Main thread.
#pragma once

#include <functional>
#include <vector>

class DesktopModalSessions
{
public:
	/** Whether a window belongs to the modal window (its child or sheet). */
	using BelongsTo = std::function<bool (const void* window, const void* modal)>;

	/** The process-wide list of the desktop platform. */
	static DesktopModalSessions& instance ();

	/** A window begins a modal session (session true) or a modal run. */
	void begin (const void* window, bool session);
	/** Removes the first entry of the window (its session or run). */
	void end (const void* window);
	/** Removes every entry of a window that goes. */
	void forget (const void* window);

	bool isEmpty () const { return entries.empty (); }
	int count () const { return int (entries.size ()); }
	/** The topmost modal window, null without one. */
	const void* top () const { return entries.empty () ? nullptr : entries.back ().window; }
	/** Input for the window (null: an event without a window) is delivered. */
	bool accepts (const void* window, const BelongsTo& belongsTo) const;

private:
	struct Entry
	{
		const void* window;
		bool session;
	};
	std::vector<Entry> entries;
};
