// Object converters: the process-wide registry (Converter) of objects that
// turn an object into an object of a requested class (the converters'
// interface and base are the foundation's: components/iobjectconverter.h). Dragged and pasted
// data reach the program through it (a path becomes an audio clip, a clip an
// XML text); the data packages ask it for the three kinds they carry besides
// objects: "CmString", "FPath" and "UBitmap". Converters are registered by
// start-up hooks before any drag or paste; main thread, no locks.
// Beside it lives the process-wide list of file filters (UFileFilter) that
// file dialogs and project import pick from by name or file type.
#pragma once

#include "components/iobjectconverter.h"
#include "objects/cmobject.h"
#include "storage/archiveobjects.h" // asCmObject

#include <string>
#include <vector>

class CmString;
class FFileType;
class FPath;
class UBitmap;

/** The registry. One instance serves the process (instance ()). */
class Converter : public CmObject
{
public:
	DECLARE_CMCLASS (Converter, CmObject)

	Converter () = default;
	/** Holds the same converters, each with its own reference. */
	Converter (const Converter& other);
	~Converter () override;

	/** The process-wide registry, made on first use; null once singletons
	 * are released. */
	static Converter* instance ();
	/** Makes another registry the process-wide one (tests; null goes back to
	 * a fresh one on next use) and answers the one before, which the caller
	 * takes over and hands back later. The new one is borrowed.
	 * The program leaves it unset: it serves tests. */
	static Converter* setInstance (Converter* registry);

	/** Appends the converter, taking over the caller's reference; null is
	 * ignored. */
	void addConverter (IObjectConverter* converter);
	/** Removes a converter and releases the registry's reference; false when
	 * it is not registered. */
	bool removeConverter (IObjectConverter* converter);
	int32 countConverters () const { return (int32)converters.size (); }

	/** The first converter answering 0 converts; its result (null allowed)
	 * is the answer. Null when none answers 0 (4 does not end this search). */
	FUnknown* convert (FUnknown* object, const char* className) const;
	/** Whether a converter answers 0 before any answers 4. */
	bool canConvert (FUnknown* object, const char* className) const;

	/** Typed pairs: the first converter answering 0 converts; a result of the
	 * class is the answer, a null one ends the converter search. Then the
	 * object itself answers when it is of the class (with a reference). The
	 * queries end their converter search at an answer 4; the object's own
	 * class still decides. Null source: null or false. */
	CmString* toString (FUnknown* object) const;
	bool canConvertToString (FUnknown* object) const;
	FPath* toPath (FUnknown* object) const;
	bool canConvertToPath (FUnknown* object) const;
	UBitmap* toBitmap (FUnknown* object) const;
	bool canConvertToBitmap (FUnknown* object) const;

	/** Converts with the typed rules for any class name. The result (with a
	 * reference) is of the class, or null. */
	CmObject* convertTo (FUnknown* object, const char* className) const;
	bool canConvertTo (FUnknown* object, const char* className) const;

private:
	std::vector<IObjectConverter*> converters; // counted, in registration order

	/** True at the first answer 0, false at an answer 4 or at the end. */
	bool queryConverters (FUnknown* object, const char* className) const;
};

/** The CmObject behind a reference the caller owns: the reference moves to
 * the result, or is released when the object is no CmObject. */
CmObject* adoptAsCmObject (FUnknown* object);

/** A file filter: a name (8-bit text) and the file type it picks. */
class UFileFilter : public CmObject
{
public:
	DECLARE_CMCLASS (UFileFilter, CmObject)

	UFileFilter ();
	UFileFilter (const char* name, const FFileType& type);
	UFileFilter (const UFileFilter& other);
	~UFileFilter () override;

	/** Null for a filter without a name. */
	const char* getName () const { return name.empty () ? nullptr : name.c_str (); }
	const FFileType& getFileType () const { return *fileType; }

private:
	std::string name;
	FFileType* fileType; // owned
};

/** The process-wide file-filter list, in registration order. Filled by
 * start-up hooks; main thread, no locks. */
class UFileFilterList : public CmObject
{
public:
	DECLARE_CMCLASS (UFileFilterList, CmObject)

	UFileFilterList () = default;
	/** Holds the same filters, each with its own reference. */
	UFileFilterList (const UFileFilterList& other);
	~UFileFilterList () override;

	/** Made on first use; null once singletons are released. */
	static UFileFilterList* instance ();
	/** As Converter::setInstance, for tests.
	 * The program leaves it unset: it serves tests. */
	static UFileFilterList* setInstance (UFileFilterList* list);

	/** Appends the filter, taking over the caller's reference; null is
	 * ignored. */
	void add (UFileFilter* filter);
	int32 count () const { return (int32)filters.size (); }
	/** The entry at the index when it is a "UFileFilter", else null. */
	UFileFilter* at (int32 index) const;
	/** The first filter of that name (case-sensitive); null for a null name. */
	UFileFilter* findByName (const char* name) const;
	/** The first filter whose type matches (FFileType::matches). */
	UFileFilter* findByType (const FFileType& type) const;

private:
	std::vector<CmObject*> filters; // counted
};

/** The process-wide list's operations (no list: nothing, 0 or null). */
void addFileFilter (UFileFilter* filter);
int32 countFileFilters ();
UFileFilter* getFileFilter (int32 index);
UFileFilter* findFileFilterByName (const char* name);
UFileFilter* findFileFilterByType (const FFileType& type);
