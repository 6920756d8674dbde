// Data packages: UStdDataPackage, the plain package the program fills for its
// own drags and copies, and UDataConverter, a data source that answers from
// the package it wraps and derives the kinds that package lacks through the
// object converters (ui/base/objectconverter.h). Main thread.
#pragma once

#include "core/fstring.h"
#include "objects/cmarray.h"
#include "ui/dnd/idatasource.h"

class CmString;

/** The plain package: objects (counted by the package), paths (taken over),
 * a text, a rich text and a bitmap (taken over). */
class UStdDataPackage : public CmObject, public IDataPackage
{
public:
	DECLARE_CMCLASS (UStdDataPackage, CmObject)

	UStdDataPackage ();
	/** Its own references to the objects and bitmap; copies of the paths. */
	UStdDataPackage (const UStdDataPackage& other);
	~UStdDataPackage () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- IDataSource
	bool hasObjects () override { return objects.size () > 0; }
	int32 countObjects () override { return objects.size (); }
	CmObject* getObject (int32 n) override { return objects.at (n); }
	bool hasText () override { return !text.isEmpty (); }
	bool getText (String& result) override;
	bool hasRichText () override { return !richText.isEmpty (); }
	bool getRichText (String& result) override;
	bool hasPaths () override { return paths.size () > 0; }
	int32 countPaths () override { return paths.size (); }
	FPath* getPath (int32 n) override;
	bool hasBitmap () override { return bitmap != nullptr; }
	UBitmap* getBitmap () override { return bitmap; }

	//--- IDataPackage
	bool addObject (CmObject* object) override;
	bool setText (const String& newText) override;
	bool setRichText (const String& newText) override;
	bool addPath (FPath* path) override;
	bool setBitmap (UBitmap* newBitmap) override;

private:
	CmArray objects; // mode 2: a reference of its own
	CmArray paths;   // mode 1: takes over
	String text;
	String richText;
	UBitmap* bitmap = nullptr;
};

/** A new empty UStdDataPackage as its IDataPackage (count 1, the caller's). */
IDataPackage* createDataPackage ();

/** Answers every request from its source and, where the source lacks a kind,
 * derives it: objects from paths, text and the bitmap (unless derived
 * objects are off), text from the package or its objects, paths and the
 * bitmap from the objects (the bitmap also from the paths). Rich text is
 * never derived. Everything derived is built on the first request that
 * needs it and kept; a later change of the source changes nothing. */
class UDataConverter : public CmObject, public IDataSource
{
public:
	DECLARE_CMCLASS (UDataConverter, CmObject)

	/** Keeps the source with a reference (null allowed). */
	UDataConverter (IDataSource* source, bool noDerivedObjects);
	/** Shares the source and the derived bitmap and text (its own
	 * references); its own lists with the same elements. */
	UDataConverter (const UDataConverter& other);
	~UDataConverter () override;

	/** Answers IDataSource only besides FObject's. */
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	IDataSource* getSource () const { return source; }

	//--- IDataSource
	bool hasObjects () override;
	int32 countObjects () override;
	CmObject* getObject (int32 n) override;
	bool hasText () override;
	bool getText (String& result) override;
	bool hasRichText () override;
	bool getRichText (String& result) override;
	bool hasPaths () override;
	int32 countPaths () override;
	FPath* getPath (int32 n) override;
	bool hasBitmap () override;
	UBitmap* getBitmap () override;

	/** Each derives its kind (build) or answers whether it could (test);
	 * true when the kind is (or would be) there. */
	bool convertObjects (bool test);
	bool convertText (bool test);
	bool convertPaths (bool test);
	bool convertBitmap (bool test);

private:
	IDataSource* source = nullptr;
	int32 noDerivedObjects = 0;
	CmArray derivedObjects; // mode 1
	CmArray derivedPaths;   // mode 1
	UBitmap* derivedBitmap = nullptr;
	CmString* derivedText = nullptr;
};
