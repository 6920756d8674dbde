// FArchive: the base of the binary archives through which persistent objects
// write and read themselves (CmObject::store / CmObject::load).
#pragma once

#include "core/fstreamer.h"
#include "objects/tarray.h"

class CmObject;
class FStream;
class MetaClass;

/** Told of every error an archive records: the code and the class concerned
 * (null for stream failures). */
class IArchiveErrorHook
{
public:
	virtual ~IArchiveErrorHook () = default;
	virtual void onArchiveError (int32 code, const char* className) = 0;
};

/** Abstract binary archive over a borrowed stream. Object methods write their
 * fields straight into getStream () and end with checkStatus (): a load or
 * store returns true exactly when checkStatus () returns 0.
 * Not reference counted (usually on the stack); one thread at a time. */
class FArchive
{
public:
	/** Result codes; kStreamFailure is permanent once reached. */
	enum Result : int32
	{
		kOk = 0,
		kNegativeLength = -97,
		kUnknownClass = -98,
		kWrongClass = -99,
		kStreamFailure = -100,
	};

	FArchive (FStream* stream, bool writing, IArchiveErrorHook* hook = nullptr);
	virtual ~FArchive ();

	FArchive (const FArchive&) = delete;
	FArchive& operator= (const FArchive&) = delete;

	/** readObjectEx (className, true). */
	virtual CmObject* readObject (const char* className);
	/** writeObjectEx (object, true). */
	virtual bool writeObject (CmObject* object);
	/** Writes one object (null allowed); with shared, an object written before
	 * becomes a reference to it. */
	virtual bool writeObjectEx (CmObject* object, bool shared) = 0;
	/** Reads the next object; the caller owns the reference it comes with.
	 * Null on failure (the code goes to the hook and the result). With a
	 * class name, an object of another class is refused (null, wrong
	 * class): callers cast what they get without testing it again. */
	virtual CmObject* readObjectEx (const char* className, bool shared) = 0;
	/** What readObjects hands each record to: false stops the run. */
	using TakeObject = bool (*) (void* context, CmObject* object);
	/** Reads count object records one after the other and hands take each
	 * as readObject (className) answers it (null included: the result tells
	 * why; take gets the reference), until take answers false. The records
	 * handed. An archive may read a run of records of one class faster than
	 * one by one, with the same results; the base reads them one by one. */
	virtual int32 readObjects (const char* className, int32 count, TakeObject take, void* context);
	/** What a keeper of a run (readKeptObjects) hands every object it holds
	 * now to. */
	using KeptObject = void (*) (void* context, CmObject* object);
	/** Hands visit every object the keeper holds now (see readKeptObjects). */
	using VisitKept = void (*) (CmObject* keeper, KeptObject visit, void* context);
	/** As readObjects, for a keeper: the object whose body is being read,
	 * which holds what take links into it for as long as it lives and lists
	 * what it holds through visitKept (a list node and its events). An
	 * archive may then keep no reference of its own on the objects of the
	 * run while they are in the keeper: one count change less per object,
	 * and none at the archive's end over every object of a large read. The
	 * results are readObjects'; the base reads the run so. */
	virtual int32 readKeptObjects (const char* className, int32 count, TakeObject take, void* context,
	                               CmObject* keeper, VisitKept visitKept)
	{
		return readObjects (className, count, take, context);
	}
	/** Stored version of the class whose body is being read. */
	virtual int32 getVersion () const { return version; }
	/** Version stored in this archive for a class; 0 in the base. The answer
	 * for the name asked last is kept and compared by pointer without a call:
	 * every object's load asks with its class's own name literal (an event's
	 * asks for its base class's). */
	int32 getClassVersion (const char* className) const
	{
		if (className && className == versionAsked)
			return versionFound;
		return findClassVersion (className);
	}
	/** Counts one more use of an object this archive loaded (its release is
	 * deferred to the archive's end); false when it did not load it. False in
	 * the base. */
	virtual bool isObjectLoaded (CmObject* object) { return false; }
	/** Writes a class header followed by an empty body. */
	virtual bool writeClassHeader (const MetaClass* metaClass) = 0;
	/** Reads a class header and its length; null when it fails. */
	virtual const MetaClass* readClassHeader () = 0;

	/** The result code; first records kStreamFailure when the stream reports
	 * that it is no longer usable (once: the code then stays). */
	int32 checkStatus ()
	{
		// A memory stream's open window tells that it is usable without the
		// virtual call (loads and stores ask several times per object).
		if (result == kOk && streamer && streamer->hasWindow ())
			return kOk;
		return checkStreamStatus ();
	}
	/** Records an error: tells the hook, sets the result (kStreamFailure stays
	 * once reached) and adds the code to the error list when new. */
	void recordError (int32 code, const char* className);
	/** Forgets the recorded result so that reading can go on past a value
	 * that was skipped; a stream failure stays. The error list is kept. */
	void clearError ()
	{
		if (result != kStreamFailure)
			result = kOk;
	}

	FStream* getStream () const { return stream; }
	bool isWriting () const { return writing; }
	bool isReading () const { return !writing; }
	IArchiveErrorHook* getErrorHook () const { return hook; }
	int32 getResult () const { return result; }
	/** Every distinct code recorded, in the order first met. */
	const TArray<int32>& getErrors () const { return errors; }

protected:
	/** checkStatus past the window's answer: asks the stream itself. */
	int32 checkStreamStatus ();
	/** getClassVersion past the kept answer; 0 in the base. An archive keeps
	 * an answer with keepClassVersion and forgets it (forgetClassVersion)
	 * whenever a class entry is added. */
	virtual int32 findClassVersion (const char* className) const { return 0; }
	void keepClassVersion (const char* className, int32 found) const
	{
		versionAsked = className;
		versionFound = found;
	}
	void forgetClassVersion () { versionAsked = nullptr; }

	FStream* stream;
	/** The stream's typed face (null without a stream), for the inline test
	 * of its window. */
	const FStreamer* streamer;
	bool writing;
	int32 version = 0;
	IArchiveErrorHook* hook;
	int32 result = kOk;
	TArray<int32> errors {0, 10};

private:
	// getClassVersion's kept answer: the name literal asked and its version.
	mutable const char* versionAsked = nullptr;
	mutable int32 versionFound = 0;
};

/** Appends a function to the process-wide list that runArchiveHooks calls.
 * Register during start-up on the main thread. */
void registerArchiveHook (void (*hook) ());
/** Calls every registered archive hook in registration order (before the
 * project is stored or events are cloned by archiving). Main thread. */
void runArchiveHooks ();
