// The data of drag and drop and of the clipboard: a package offers up to five
// kinds of content (objects, plain text, rich text, file paths, one bitmap)
// through IDataSource and is filled through IDataPackage. The program's own
// packages are UStdDataPackage (ui/dnd/udatapackage.h); the platform wraps
// the system's pasteboard in its own IDataSource; UDataConverter derives the
// kinds a package lacks through the object converters. Main thread.
#pragma once

#include "core/funknown.h"

class CmObject;
class FPath;
class String;
class UBitmap;

/** Operations keep this order. The interface ID is drawn anew at every start
 * of the program, so it is valid within one run only. */
class IDataSource : public FUnknown
{
public:
	virtual bool hasObjects () = 0;
	virtual int32 countObjects () = 0;
	/** Object n (borrowed); null outside 0 .. count-1. */
	virtual CmObject* getObject (int32 n) = 0;
	/** A non-empty plain text. */
	virtual bool hasText () = 0;
	/** Copies the text (whole, in its own width); false when there is none. */
	virtual bool getText (String& text) = 0;
	virtual bool hasRichText () = 0;
	virtual bool getRichText (String& text) = 0;
	virtual bool hasPaths () = 0;
	virtual int32 countPaths () = 0;
	/** Path n when it is an FPath (borrowed); null otherwise. */
	virtual FPath* getPath (int32 n) = 0;
	virtual bool hasBitmap () = 0;
	/** The bitmap (borrowed), or null. */
	virtual UBitmap* getBitmap () = 0;

	static const FUID iid;

protected:
	~IDataSource () = default;
};

/** A package that can be filled. Each operation answers true. */
class IDataPackage : public IDataSource
{
public:
	/** Appends the object; the package adds its own reference. */
	virtual bool addObject (CmObject* object) = 0;
	virtual bool setText (const String& text) = 0;
	virtual bool setRichText (const String& text) = 0;
	/** Appends the path, taking over the caller's reference. */
	virtual bool addPath (FPath* path) = 0;
	/** Releases the previous bitmap and keeps this one, taking over the
	 * caller's reference. */
	virtual bool setBitmap (UBitmap* bitmap) = 0;

	static constexpr FUID iid{0x8C24E6A1, 0x1F9D4B77, 0xB3E05D28, 0x96A4C17E};

protected:
	~IDataPackage () = default;
};
