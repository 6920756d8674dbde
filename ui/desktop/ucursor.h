// Mouse cursors: UCursor wraps a platform cursor and finds cursors by name,
// registered names first, then the 17 built-in names of the platform's
// standard cursors (made on first use and kept under their name). Cursor
// files (".cur", 32 x 32 images) are read with every offset checked against
// the file. UCursorView shows its cursor while the mouse is over it. Main
// thread.
#pragma once

#include "core/iptr.h"
#include "ui/views/uview.h"

class FFileType;
class FStream;
class IPlatformCursor;

class UCursor : public CmObject
{
public:
	DECLARE_CMCLASS (UCursor, CmObject)

	/** Takes over the caller's reference to the platform cursor (null
	 * allowed). */
	explicit UCursor (IPlatformCursor* platformCursor);
	/** Shares the platform cursor. */
	UCursor (const UCursor& other);
	~UCursor () override;

	IPlatformCursor* getPlatformCursor () const { return platformCursor; }

	/** The cursor of the name (borrowed: the registry keeps it): a registered
	 * one, else a built-in name (exact, case-sensitive) made on first use;
	 * null when none. */
	static UCursor* getCursor (const char* name);
	/** Makes the named cursor current, when there is one. */
	static void setCursor (const char* name);
	/** Registers the cursor under the name (the registry adds a reference;
	 * an entry of the same name is replaced). False for a null argument. */
	static bool registerCursor (UCursor* cursor, const char* name);
	/** Drops the entry of the name; false when there is none. */
	static bool unregisterCursor (const char* name);
	/** Empties the registry (shut-down, tests). */
	static void releaseAll ();
	/** Shows or hides the mouse pointer. */
	static void showCursor (bool show);
	/** A cursor read from a cursor file, or null. The stream's file type must
	 * be the cursor file type; the first 32 x 32 image the platform accepts
	 * is used. Offsets and sizes from the file are checked against it. */
	static UCursor* loadCursorFile (FStream* stream);
	/** A cursor from a bitmap and its hot spot, or null. */
	static UCursor* createFromBitmap (UBitmap* bitmap, const UPoint& hotSpot);
	/** The cursor file type: no description, type code "curs", extension
	 * "cur". */
	static const FFileType& getFileType ();

	/** Makes this cursor the current mouse cursor. */
	void set ();

	/** The built-in names and the standard cursor kind each asks for. */
	struct BuiltIn
	{
		const char* name;
		int32 kind;
	};
	static const BuiltIn kBuiltIns[17];

private:
	IPlatformCursor* platformCursor = nullptr;
};

/** A view that makes its cursor the desktop's while the mouse is over it. */
class UCursorView : public UView
{
public:
	DECLARE_CMCLASS (UCursorView, UView)

	/** Adds a reference to the cursor (null allowed). */
	UCursorView (const URect& frame, UCursor* cursor, const char16* name = nullptr);
	UCursorView (const UCursorView& other);

	UCursor* getCursor () const { return cursor.get (); }

	/** Without a cursor false; else the cursor becomes the desktop's for this
	 * view unless it already is (then true). */
	virtual bool onMouseOver (const UPoint& where);

private:
	IPtr<UCursor> cursor;
};
