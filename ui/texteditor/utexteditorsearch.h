// The rules every platform's multi-line text editor shares, so that a find
// or an undo behaves alike whatever draws the text.
//
// textEditorFind: a search of 16-bit text from a start position to the end
// and, when nothing is found there and the start lies after 0, once more
// from the beginning (matches that begin before the start). A start below 0
// means the end of the current selection, so repeated searches move on
// through the text. Bit 0 of the options matches case (else letters are
// folded to lower case); bit 1 matches whole words only: the units just
// before and after the match are no letters, digits or underscores.
//
// UTextEditorUndo: the editor's own history, the same on every platform:
// the insertions and deletions of one user action (a key, a paste, a
// selection typed over) are one step, undone backwards and redone forwards
// through the platform's own way of changing its text; replaying records
// nothing, a new edit drops the redo steps, a new text starts a new
// history. Its menu titles are what the Undo and Redo items of the Edit
// menu show while the editor has the focus: "Undo Typing" and "Redo
// Typing" while there is a step to take, plain "Undo" and "Redo" (the items
// then disabled) without one.
//
// Header only: the platform layers use it without linking the framework.
// Main thread only.
#pragma once

#include "core/fstring.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

inline bool textEditorIsWordUnit (char16 c)
{
	return isAlphaChar (c) || (c >= u'0' && c <= u'9') || c == u'_';
}

/** The first match that begins in [from, last] (its start), -1 when none. */
inline int32 textEditorFindIn (const std::u16string& text, const std::u16string& needle, int32 options, int32 from,
                               int32 last)
{
	const int32 n = (int32)needle.size ();
	const int32 size = (int32)text.size ();
	const bool matchCase = (options & 0x1) != 0;
	const bool wholeWord = (options & 0x2) != 0;
	for (int32 i = std::max (from, 0); i <= last && i + n <= size; i++)
	{
		int32 k = 0;
		while (k < n && (matchCase ? text[(size_t)(i + k)] == needle[(size_t)k]
		                           : toLowerChar16 (text[(size_t)(i + k)]) == toLowerChar16 (needle[(size_t)k])))
			k++;
		if (k < n)
			continue;
		if (wholeWord && ((i > 0 && textEditorIsWordUnit (text[(size_t)(i - 1)])) ||
		                  (i + n < size && textEditorIsWordUnit (text[(size_t)(i + n)]))))
			continue;
		return i;
	}
	return -1;
}

/** The start of the match the editor selects, -1 when none (an empty needle
 * finds nothing). */
inline int32 textEditorFind (const std::u16string& text, const std::u16string& needle, int32 options, int32 start,
                             int32 selectionEnd)
{
	const int32 size = (int32)text.size ();
	if (needle.empty () || (int32)needle.size () > size)
		return -1;
	if (start < 0)
		start = selectionEnd;
	start = std::clamp (start, 0, size);
	int32 at = textEditorFindIn (text, needle, options, start, size);
	if (at < 0 && start > 0)
		at = textEditorFindIn (text, needle, options, 0, start - 1);
	return at;
}

class UTextEditorUndo
{
public:
	/** One insertion or deletion: where (in the platform's own positions)
	 * and the text inserted or deleted. */
	struct Edit
	{
		bool insert = true;
		int32 offset = 0;
		std::u16string text;
	};
	/** Puts one edit into the text: insert true inserts the edit's text at
	 * its offset, false deletes that text there. */
	using Apply = std::function<void (const Edit& edit, bool insert)>;

	/** The edits between the outermost begin and end are one step; an edit
	 * outside any action is a step of its own. */
	void beginAction ()
	{
		if (depth++ == 0)
			stepOpen = false;
	}
	void endAction ()
	{
		if (depth > 0)
			depth--;
	}
	/** Nothing while a step is being replayed; the redo steps go. */
	void record (bool insert, int32 offset, std::u16string text)
	{
		if (replaying || text.empty ())
			return;
		if (depth == 0 || !stepOpen || undoSteps.empty ())
		{
			undoSteps.emplace_back ();
			stepOpen = depth > 0;
		}
		undoSteps.back ().push_back ({insert, offset, std::move (text)});
		redoSteps.clear ();
	}
	/** The last step's edits backwards, each turned round. */
	bool undo (const Apply& apply) { return replay (undoSteps, redoSteps, apply, true); }
	bool redo (const Apply& apply) { return replay (redoSteps, undoSteps, apply, false); }
	/** A new text starts a new history. */
	void clear ()
	{
		undoSteps.clear ();
		redoSteps.clear ();
	}
	bool isReplaying () const { return replaying; }
	int32 countUndoSteps () const { return (int32)undoSteps.size (); }
	int32 countRedoSteps () const { return (int32)redoSteps.size (); }
	/** The title of the Undo (redo false) or Redo item for this history. */
	const char16* menuTitle (bool redo) const
	{
		return menuTitleFor (redo, redo ? !redoSteps.empty () : !undoSteps.empty ());
	}
	/** The one rule for the Undo (redo false) or Redo item's title of a
	 * text history of ours, by whether it has a step to take: shared with
	 * the one-line text field, whose history is its own. */
	static const char16* menuTitleFor (bool redo, bool hasStep)
	{
		if (redo)
			return hasStep ? u"Redo Typing" : u"Redo";
		return hasStep ? u"Undo Typing" : u"Undo";
	}

private:
	using Step = std::vector<Edit>;
	std::vector<Step> undoSteps;
	std::vector<Step> redoSteps;
	int32 depth = 0;
	bool stepOpen = false;
	bool replaying = false;

	bool replay (std::vector<Step>& from, std::vector<Step>& to, const Apply& apply, bool backwards)
	{
		if (from.empty ())
			return false;
		Step step = std::move (from.back ());
		from.pop_back ();
		replaying = true;
		if (backwards)
			for (auto edit = step.rbegin (); edit != step.rend (); ++edit)
				apply (*edit, !edit->insert);
		else
			for (const Edit& edit : step)
				apply (edit, edit.insert);
		replaying = false;
		to.push_back (std::move (step));
		return true;
	}
};
