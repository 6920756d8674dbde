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
// UTextEditorUndo: the editor's own history of edits in 16-bit units (one
// step per edit: what was replaced at an offset, and by what), undone and
// redone on the text with the selection put on the changed part. A new text
// starts a new history.
//
// Header only: the platform layers use it without linking the framework.
// Main thread only.
#pragma once

#include "core/fstring.h"

#include <algorithm>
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
	struct Step
	{
		int32 offset = 0;
		std::u16string removed;
		std::u16string inserted;
	};

	/** The text at offset that removed stood for was replaced by inserted;
	 * the redo steps go. */
	void record (int32 offset, std::u16string removed, std::u16string inserted)
	{
		if (removed.empty () && inserted.empty ())
			return;
		undoSteps.push_back ({offset, std::move (removed), std::move (inserted)});
		redoSteps.clear ();
	}
	/** Puts the last step back; the selection covers what it restored. */
	bool undo (std::u16string& text, int32& selectionStart, int32& selectionEnd)
	{
		return replay (undoSteps, redoSteps, text, selectionStart, selectionEnd, true);
	}
	bool redo (std::u16string& text, int32& selectionStart, int32& selectionEnd)
	{
		return replay (redoSteps, undoSteps, text, selectionStart, selectionEnd, false);
	}
	void clear ()
	{
		undoSteps.clear ();
		redoSteps.clear ();
	}
	int32 countUndoSteps () const { return (int32)undoSteps.size (); }
	int32 countRedoSteps () const { return (int32)redoSteps.size (); }

private:
	std::vector<Step> undoSteps;
	std::vector<Step> redoSteps;

	static bool replay (std::vector<Step>& from, std::vector<Step>& to, std::u16string& text, int32& selectionStart,
	                    int32& selectionEnd, bool backwards)
	{
		if (from.empty ())
			return false;
		Step step = std::move (from.back ());
		from.pop_back ();
		const std::u16string& present = backwards ? step.inserted : step.removed;
		const std::u16string& restored = backwards ? step.removed : step.inserted;
		const size_t offset = std::min ((size_t)std::max (step.offset, 0), text.size ());
		text.replace (offset, std::min (present.size (), text.size () - offset), restored);
		selectionStart = (int32)offset;
		selectionEnd = (int32)(offset + restored.size ());
		to.push_back (std::move (step));
		return true;
	}
};
