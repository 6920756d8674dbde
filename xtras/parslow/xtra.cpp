// The plug-in object, registration, the Lingo interface with its nine
// handlers, and the stream parse that advances in the host's idle time.
//
// No C++ exception leaves an interface call: the few standard containers
// (the list builders' stacks) throw only when memory runs out, and every
// host-facing operation that can reach them turns that into the host's
// out-of-memory code.
#include "xtras/parslow/xtra.h"

#include "xtras/interface/moakit.h"
#include "xtras/parslow/document.h"
#include "xtras/parslow/encoding.h"
#include "xtras/parslow/interfaceobject.h"
#include "xtras/parslow/resources.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace parslow {

using namespace moa;

namespace {

// Carries the plug-in from load to unload: the entry points create a ParslowXtra, whose
// queryInterface makes the registration, scripting, parsing, notification or property object asked
// for. Script calls pass through call to dispatch, which parses strings and byte arrays at once
// and leaves the tree in xtra->document. parseURL instead opens a stream and hands it to a parse
// object; the host's idle notification then drives step until finish reports back to finished. The
// xtra's document and stream loader are shared between these objects. The live-object count
// decides whether the library may be unloaded.
std::atomic<int32_t> gLiveObjects {0};

// Both sizes include the terminator: a path of 4095 bytes and a location of 1023 still fit.
// kPathRoom is also the size passed to openStream.
constexpr MoaLong kPathRoom = 4096;
constexpr MoaLong kLocationRoom = 1024;

const char* const kMessageTable = "new object me\n"
                                  "-- Parslow Xtra --\n"
                                  "parseString object me, string data -- parses the buffer\n"
                                  "parseURL object me, string url, * -- parses the specified url\n"
                                  "doneParsing object me -- returns true if it's done parsing a URL\n"
                                  "ignoreWhitespace object me, int ignore -- toggles whether to ignore whitespace\n"
                                  "getError object me -- returns the error string (if any) generated when parsing\n"
                                  "makeList object me -- make a lingo list based on the XML document\n"
                                  "makePropList object me -- make a lingo property list based on the XML document\n"
                                  "parseByteArray object me, ByteArray byteArrayXML -- parses the byteArray created "
                                  "from a XML file\n";

// The values follow the order of the handler lines in kMessageTable, with new as 0, and dispatch
// compares them with info->selector. A new handler has to be added to both at the same position.
enum Handler : MoaLong
{
	kNew = 0,
	kParseString,
	kParseURL,
	kDoneParsing,
	kIgnoreWhitespace,
	kGetError,
	kMakeList,
	kMakePropList,
	kParseByteArray,
};

// On kNoErr the pointer is not null: a host that reports success without giving an object is
// turned into kErrNoService. On failure out is null, so a later releaseInterface on it does
// nothing.
template <class Service>
MoaError service (IMoaCallback* callback, const MoaID& id, Service** out)
{
	*out = nullptr;
	MoaError err = callback->queryService (&id, reinterpret_cast<void**> (out));
	if (err != kNoErr)
		*out = nullptr;
	else if (!*out)
		err = kErrNoService;
	return err;
}

// Clears the pointer before releasing, so code that runs during the release and looks at the same
// field already finds it empty.
template <class T>
void releaseInterface (T*& p)
{
	if (p)
	{
		T* q = p;
		p = nullptr;
		q->release ();
	}
}

// ---------------------------------------------------------------------------

class TParslow_IMoaRegister final : public InterfaceObject<IMoaRegister, TParslow_IMoaRegister>
{
public:
	using InterfaceObject::InterfaceObject;
	MoaError init () { return kNoErr; }

	MoaError registerXtra (IMoaCache* cache, IMoaDictionary*) override
	{
		if (!cache)
			return kErrBadParam;
		IMoaDictionary* entry = nullptr;
		MoaError err = cache->addRegistryEntry (&kClassId, &ids::scriptInterface, &entry);
		if (err != kNoErr)
			return err;
		char version[64];
		std::snprintf (version, sizeof (version), "xtra Parslow -- version %s.%s.%s.r%s\n", "11", "5", "0", "595");
		char* text = static_cast<char*> (xtra->memory->allocate (kRegistrationRoom));
		size_t v = std::strlen (version);
		size_t t = std::strlen (kMessageTable);
		// The room must hold both texts and one terminator, and this is tested before either copy
		// is made.
		if (!text || v + t + 1 > kRegistrationRoom)
		{
			if (text)
				xtra->memory->free (text);
			entry->release ();
			return kErrOutOfMem;
		}
		std::memcpy (text, version, v);
		// t + 1 takes the table's terminator along; the version text was copied without its own,
		// so the two read as one string.
		std::memcpy (text + v, kMessageTable, t + 1);
		err = entry->put (9, text, 0, "msgTable");
		if (err == kNoErr)
		{
			const char yes = 1;
			err = entry->put (6, &yes, 1, "safeForShockwave");
		}
		entry->release ();
		// The script interface was registered first because it carries the message table; these
		// need only an entry. The first failure ends the loop and is returned once text has been
		// freed.
		for (const MoaID* iid : {&kParslowInterface, &ids::notificationClient, &ids::propertyReference})
		{
			if (err != kNoErr)
				break;
			IMoaDictionary* more = nullptr;
			err = cache->addRegistryEntry (&kClassId, iid, &more);
			if (more)
				more->release ();
		}
		xtra->memory->free (text);
		return err;
	}
};

class TParslow_IMoaParslow;

// Receives the idle notification for a stream parse; the parse itself arrives as the context given
// to registerClient.
class TParslow_IMoaNotificationClient final
    : public InterfaceObject<IMoaNotificationClient, TParslow_IMoaNotificationClient>
{
public:
	using InterfaceObject::InterfaceObject;
	MoaError init () { return kNoErr; }
	MoaError notify (const MoaID* type, void* data, void* context) override;
};

// Owns a document reference and, for a stream parse, the loader, the stream and the idle
// registration. parseText runs to its end in one call; parseStream only sets things up, and step
// does the work on later idle calls.
class TParslow_IMoaParslow final : public InterfaceObject<IMoaParslow, TParslow_IMoaParslow>
{
public:
	using InterfaceObject::InterfaceObject;
	MoaError init () { return kNoErr; }

	MoaError parseText (const char* text) override
	{
		if (document)
			document->release ();
		document = xmlDocument::create (xtra->memory);
		// A null text leaves the new document empty and succeeds; a missing document means that
		// memory ran out.
		if (!document || !text)
			return document ? kNoErr : kErrOutOfMem;
		xmlLoader* own = xmlLoader::create (xtra->memory, xtra->callback, text, static_cast<int32_t> (std::strlen (text)),
		                                    xtra->text);
		if (!own)
			return kErrOutOfMem;
		own->setIgnoreWhitespace (true);
		own->parseInto (document, false);
		xmlLoader::destroy (own);
		return kNoErr;
	}

	MoaError parseStream (IMoaStream* source, xmlDocument* into, CompletionFunction done, void* doneContext) override
	{
		completion = done;
		context = doneContext;
		if (!source || !into)
			return kNoErr;
		// Once stored, the stream is owned here and stopStream closes and releases it, so the
		// caller must let go of it even when an error comes back.
		stream = source;
		document = into;
		document->addRef ();
		// Created without input; readAndParse supplies the pieces.
		loader = xmlLoader::create (xtra->memory, xtra->callback, "", 0, xtra->text);
		if (!loader)
			return kErrOutOfMem;
		// Shared through the xtra so that finished can fetch the error text from it.
		xtra->streamLoader = loader;
		loader->setIgnoreWhitespace (true);
		// queryInterface makes a new client on each call, so this one is kept and named again in
		// unregisterClient.
		MoaError err = xtra->queryInterface (&ids::notificationClient, reinterpret_cast<void**> (&client));
		IMoaNotificationService* notifications = nullptr;
		if (err == kNoErr)
			err = service (xtra->callback, ids::notificationService, &notifications);
		if (err == kNoErr)
		{
			err = notifications->registerClient (client, &ids::idleNotification, kIdleParameter, this);
			// Set only on real success, so stopStream does not unregister what was never
			// registered. The two codes forgiven below leave it false.
			registered = err == kNoErr;
			notifications->release ();
		}
		if (err == kErrNotYetAvailable || err == kErrStreamEnds)
			err = kNoErr;
		return err;
	}

	/** One idle step of the stream parse. */
	MoaError step ()
	{
		// The stream is null once the parse has finished or been cancelled, so a late notification
		// does nothing.
		if (!stream)
			return kNoErr;
		MoaLong end = 0, position = 0, available = 0;
		MoaError status = stream->end (&end);
		if (status == kNoErr)
			status = stream->position (&position);
		if (status == kNoErr)
			status = stream->availableEnd (&available);
		// From here status also carries two local results: 1 for a failed parse and 2 for a
		// complete one.
		if (status == kNoErr)
		{
			// With 4096 of 10000 bytes available, the step at position 0 asks for 4096 and
			// returns. At position 4096 with nothing new available, it returns without work. At
			// position 10000 the end branch runs, so completion comes one step after the last
			// piece.
			if (position < available)
			{
				if (readAndParse (position, available, end))
					return kNoErr;
				status = 1;
			}
			else if (position == end)
				status = finalStep () ? 2 : 1;
			else
				return kNoErr;
		}
		// Late data is no failure; the registration stays and the next idle call tries again.
		if (status == kErrNotYetAvailable)
			return kNoErr;
		if (status != 1 && status != 2 && status != kErrStreamEnds)
			return status;
		// The completion may drop the owner's reference to this object; notify holds another until
		// step has returned.
		finish (status);
		return kNoErr;
	}

	/** Stops a running stream parse without its completion (its owner ends first). */
	void cancel ()
	{
		// Cleared before the shutdown starts, so that nothing can call back into an owner that is
		// ending.
		completion = nullptr;
		stopStream ();
	}

	void end ()
	{
		// The stream and the notification stop before the loader goes, since step works with the
		// loader.
		cancel ();
		if (loader)
		{
			// A later parse may have stored its own loader there; that one is left alone.
			if (xtra->streamLoader == loader)
				xtra->streamLoader = nullptr;
			xmlLoader::destroy (loader);
			loader = nullptr;
		}
		if (document)
			document->release ();
		document = nullptr;
	}

	bool streaming () const { return stream != nullptr; }

private:
	bool readAndParse (MoaLong position, MoaLong available, MoaLong end)
	{
		MoaLong wanted = available - position;
		char* buffer = wanted > 0 ? static_cast<char*> (xtra->memory->allocate (static_cast<uint32_t> (wanted))) : nullptr;
		if (!buffer)
		{
			// Told as what it is, not as a parser error without a code.
			loader->reportOutOfMemory ();
			return false;
		}
		MoaLong got = 0;
		// The host's count is checked against the request before it serves as a length. A short
		// read is accepted, and the rest is left to a later step.
		bool ok = stream->read (buffer, wanted, &got) == kNoErr && got >= 0 && got <= wanted;
		if (ok)
		{
			// A piece is the last when it reaches end: position 8192 plus 1808 bytes gives 10000
			// of 10000, so resumeInto is told that no more follows. parsedFinal records this and
			// keeps finalStep from running a second final parse.
			parsedFinal = position + got >= end;
			loader->setInput (buffer, got);
			ok = loader->resumeInto (document, position + got < end);
			// Points the loader away from the buffer before the buffer is freed.
			loader->setInput ("", 0);
		}
		xtra->memory->free (buffer);
		return ok;
	}

	/** At the end of the stream: a stream that gave no final piece (an empty
	 * file) still gets its final parse, so that it cannot pass as a document. */
	bool finalStep ()
	{
		if (parsedFinal)
			return true;
		parsedFinal = true;
		loader->setInput ("", 0);
		return loader->resumeInto (document, false);
	}

	// Reached from finish and cancel, and so more than once for one parse; every part is cleared
	// after it is undone, which makes a repeat harmless.
	void stopStream ()
	{
		if (stream)
		{
			stream->close ();
			releaseInterface (stream);
		}
		if (registered)
		{
			IMoaNotificationService* notifications = nullptr;
			if (service (xtra->callback, ids::notificationService, &notifications) == kNoErr)
			{
				// client is still needed for this call, which is why it is released last.
				notifications->unregisterClient (client, &ids::idleNotification, kIdleParameter);
				notifications->release ();
			}
			registered = false;
		}
		releaseInterface (client);
	}

	void finish (MoaError status)
	{
		// The callback and its context are copied out and the stream is stopped before done runs.
		// By then streaming answers false, and done may drop references to this object because no
		// member is read after it. Status 2 is reported as 0; 1 and kErrStreamEnds pass unchanged.
		CompletionFunction done = completion;
		void* doneContext = context;
		completion = nullptr;
		stopStream ();
		if (done)
			done (status == 2 ? 0 : status, doneContext);
	}

	xmlDocument* document = nullptr;
	xmlLoader* loader = nullptr;
	IMoaStream* stream = nullptr;
	IMoaNotificationClient* client = nullptr;
	CompletionFunction completion = nullptr;
	void* context = nullptr;
	bool registered = false;
	bool parsedFinal = false;
};

MoaError TParslow_IMoaNotificationClient::notify (const MoaID*, void*, void* context)
{
	// parseStream registers this pointer without adding a reference, so stopStream has to
	// unregister before the parse goes away.
	auto* parse = static_cast<TParslow_IMoaParslow*> (context);
	if (!parse)
		return kNoErr;
	// Both may end inside the step (its completion releases the parse): they
	// stay alive until it has returned.
	addRef ();
	parse->addRef ();
	MoaError err;
	try
	{
		err = parse->step ();
	}
	catch (...)
	{
		err = kErrOutOfMem;
	}
	parse->release ();
	release ();
	return err;
}

// ---------------------------------------------------------------------------

class TParslow_IMoaDrXLingo final : public InterfaceObject<IMoaDrXLingo, TParslow_IMoaDrXLingo>
{
public:
	using InterfaceObject::InterfaceObject;

	MoaError init ()
	{
		MoaError err = service (xtra->callback, ids::handleService, &handles);
		if (err == kNoErr)
			err = service (xtra->callback, ids::callHandler, &calls);
		IMoaMmValueService* v = nullptr;
		if (err == kNoErr)
			err = service (xtra->callback, ids::valueService, &v);
		if (err != kNoErr)
			return err;
		// Makes the key symbols once, for makeLists to reuse; they stay referenced until end
		// releases them.
		auto make = [&] (const char* text, MoaMmValue& out) {
			MoaSymbol s = 0;
			v->stringToSymbol (text, &s);
			v->symbolToValue (s, &out);
		};
		make ("name", keys.name);
		make ("attributes", keys.attributes);
		make ("child", keys.child);
		make ("chardata", keys.chardata);
		make ("procinst", keys.procinst);
		make ("text", keys.text);
		v->release ();
		return kNoErr;
	}

	void end ()
	{
		// The parse holds a plain pointer to this object as its completion context. Releasing it
		// may not end it, for example while notify holds a reference, so it is cancelled first.
		if (streamParser)
			streamParser->cancel ();
		releaseInterface (streamParser);
		releaseCompletion ();
		destroyLoader ();
		releaseInterface (handles);
		releaseInterface (calls);
		for (MoaMmValue* k : {&keys.name, &keys.attributes, &keys.child, &keys.chardata, &keys.procinst, &keys.text})
			xtra->values->valueRelease (k);
	}

	MoaError call (MoaMmCallInfo* info) override
	{
		// args may be null only with a count of 0; the handlers rely on that and test the count
		// alone.
		if (!info || info->argCount < 0 || (info->argCount > 0 && !info->args))
			return kErrBadParam;
		try
		{
			return dispatch (info);
		}
		catch (...)
		{
			return kErrOutOfMem;
		}
	}

private:
	MoaError dispatch (MoaMmCallInfo* info)
	{
		IMoaMmValueService* values = xtra->values;
		switch (info->selector)
		{
		case kParseString: return parseString (info);
		case kParseURL: return parseURL (info);
		// The comma drops the value service's own code and answers kNoErr.
		case kDoneParsing: return values->integerToValue (done, &info->result), kNoErr;
		case kIgnoreWhitespace:
		{
			// Arguments start at index 1, after the script object itself. No argument switches the
			// setting on, 0 switches it off, and so does a value that cannot be read as an
			// integer. parseBytes and makeLists both use it.
			MoaLong flag = 1;
			if (info->argCount > 1 && values->valueToInteger (&info->args[1], &flag) != kNoErr)
				flag = 0;
			ignoreWhitespace = flag != 0;
			return kNoErr;
		}
		case kGetError:
			// Without an error text the result is left as the host passed it.
			if (error[0])
				values->stringToValue (error, &info->result);
			return kNoErr;
		case kMakeList:
		case kMakePropList: return makeLists (info, info->selector == kMakePropList);
		case kParseByteArray: return parseByteArray (info);
		default: return kNoErr;
		}
	}

	// A missing argument becomes a default value, so callers need no count check. The copy carries
	// no reference of its own; callers add one with valueAddRef.
	MoaMmValue argument (MoaMmCallInfo* info, MoaLong n) const
	{
		return info->argCount > n ? info->args[n] : MoaMmValue {};
	}

	void destroyLoader ()
	{
		xmlLoader::destroy (currentLoader);
		currentLoader = nullptr;
	}

	// Resets both values after releasing them, so that a repeated call does not release the same
	// value twice.
	void releaseCompletion ()
	{
		xtra->values->valueRelease (&completionHandler);
		xtra->values->valueRelease (&completionArgument);
		completionHandler = {};
		completionArgument = {};
	}

	/** Parses bytes into a new document of the instance; parse errors go to the error text. */
	MoaError parseBytes (const char* bytes, int32_t length, bool skipDeclaration)
	{
		// On success currentLoader stays set and the caller destroys it. Text that fails to parse
		// still returns kNoErr, with the reason left in error.
		currentLoader = xmlLoader::create (xtra->memory, xtra->callback, bytes, length, xtra->text);
		xmlDocument* document = currentLoader ? xmlDocument::create (xtra->memory) : nullptr;
		if (!document)
		{
			destroyLoader ();
			return kErrOutOfMem;
		}
		currentLoader->setIgnoreWhitespace (ignoreWhitespace);
		// Hands the new document's reference to the xtra, where makeLists and new property
		// references find it.
		xtra->setDocument (document);
		currentLoader->setSkipDeclaration (skipDeclaration);
		bool ok = currentLoader->parseInto (document, false);
		currentLoader->setSkipDeclaration (false);
		if (ok)
			error[0] = 0;
		else
			currentLoader->describeError (error, sizeof (error));
		return kNoErr;
	}

	MoaError parseString (MoaMmCallInfo* info)
	{
		done = 0;
		xtra->setDocument (nullptr);
		MoaMmValue text = argument (info, 1);
		IMoaMmValueService* values = xtra->values;
		values->valueAddRef (&text);
		MoaLong length = 0;
		// INT32_MAX is excluded because length + 1 below would overflow. A text of 4 bytes gets a
		// buffer of 5; one whose length cannot be read gets a single byte.
		if (values->stringLength (&text, &length) != kNoErr || length < 0 || length == INT32_MAX)
			length = 0;
		void* handle = handles->allocHandle (static_cast<uint32_t> (length) + 1);
		char* bytes = handle ? static_cast<char*> (handles->lock (handle)) : nullptr;
		MoaError err = kErrOutOfMem;
		if (bytes)
		{
			if (values->valueToString (&text, bytes, length + 1) != kNoErr)
				bytes[0] = 0;
			// strlen measures what was really written, so the parse ends at the first zero byte.
			err = parseBytes (bytes, static_cast<int32_t> (std::strlen (bytes)), true);
		}
		values->valueRelease (&text);
		if (handle)
		{
			handles->unlock (handle);
			handles->freeHandle (handle);
		}
		done = 1;
		destroyLoader ();
		return err;
	}

	MoaError parseByteArray (MoaMmCallInfo* info)
	{
		done = 0;
		xtra->setDocument (nullptr);
		MoaMmValue value = argument (info, 1);
		IMoaMmValueService* values = xtra->values;
		values->valueAddRef (&value);
		// These start null because each stage below runs only while err is kNoErr, and one cleanup
		// at the end serves every exit.
		IMoaValueToObject* objects = nullptr;
		IMoaUnknown* object = nullptr;
		IMoaByteArray* array = nullptr;
		char* bytes = nullptr;
		MoaLong length = 0;
		MoaError err = service (xtra->callback, ids::valueToObject, &objects);
		if (err == kNoErr)
			err = objects->valueToObject (&value, &object);
		if (err == kNoErr && object)
			err = object->queryInterface (&ids::byteArray, reinterpret_cast<void**> (&array));
		else if (err == kNoErr)
			err = kErrBadParam;
		if (err == kNoErr)
			err = array->length (&length);
		// The host's length bounds every read; an empty array parses as empty.
		if (err == kNoErr && length < 0)
			err = kErrBadParam;
		if (err == kNoErr && length > 0)
		{
			bytes = static_cast<char*> (xtra->memory->allocate (static_cast<uint32_t> (length)));
			err = bytes ? array->read (0, length, bytes, 0) : kErrOutOfMem;
		}
		if (err == kNoErr)
		{
			err = parseBytes (bytes ? bytes : "", bytes ? length : 0, false);
			// Malformed XML also gets here, since parseBytes returns kNoErr for it. done stays 0
			// when the bytes could not be fetched or memory ran out.
			if (err == kNoErr)
				done = 1;
		}
		values->valueRelease (&value);
		// The loader was given the address of bytes, so it goes before they are freed.
		destroyLoader ();
		releaseInterface (array);
		releaseInterface (object);
		releaseInterface (objects);
		if (bytes)
			xtra->memory->free (bytes);
		return err;
	}

	// Turns the text into a path object, then a path string for the file, and opens that file as a
	// stream. On success the caller must close and release the stream; on failure out is null.
	MoaError openLocation (const char* location, IMoaStream** out)
	{
		*out = nullptr;
		if (!location[0])
			return kErrEmptyLocation;
		IMoaFile* file = nullptr;
		IMoaPathName* path = nullptr;
		IMoaStream* stream = nullptr;
		MoaError err = xtra->callback->createInstance (&ids::fileClass, &ids::fileInterface, reinterpret_cast<void**> (&file));
		if (err == kNoErr)
			err = xtra->callback->createInstance (&ids::pathNameClass, &ids::pathNameInterface,
			                                      reinterpret_cast<void**> (&path));
		if (err == kNoErr)
			err = path->initFromText (location, -1, 1, 0);
		MoaLong length = 0;
		if (err == kNoErr)
			err = path->pathLength (&length);
		// Refused before path is called: 4095 leaves one byte for the terminator, 4096 does not.
		if (err == kNoErr && (length < 0 || length >= kPathRoom))
			err = kErrPathTooLong;
		char buffer[kPathRoom];
		if (err == kNoErr)
			err = path->path (buffer, kPathRoom);
		if (err == kNoErr)
		{
			buffer[kPathRoom - 1] = 0;
			err = file->setPath (buffer);
		}
		if (err == kNoErr)
			err = file->openStream (kPathRoom, &stream);
		if (err == kNoErr && stream)
			err = stream->open (0, 0);
		else if (err == kNoErr)
			err = kErrBadParam;
		releaseInterface (file);
		releaseInterface (path);
		// The stream may exist although its open failed.
		if (err != kNoErr && stream)
		{
			stream->close ();
			releaseInterface (stream);
		}
		*out = stream;
		return err;
	}

	// kNoErr means only that the parse has started; finished sets done on a later idle call.
	MoaError parseURL (MoaMmCallInfo* info)
	{
		// One stream parse per instance: a second one while the first streams is refused.
		if (streamParser && streamParser->streaming ())
			return kErrBusy;
		releaseInterface (streamParser);
		IMoaMmValueService* values = xtra->values;
		xtra->setDocument (nullptr);
		char location[kLocationRoom] = {};
		if (info->argCount >= 2)
		{
			// A location longer than the buffer is refused rather than opened cut short.
			MoaLong length = 0;
			values->valueAddRef (&info->args[1]);
			if (values->stringLength (&info->args[1], &length) == kNoErr && length >= kLocationRoom)
			{
				values->valueRelease (&info->args[1]);
				return kErrPathTooLong;
			}
			if (values->valueToString (&info->args[1], location, kLocationRoom) != kNoErr)
				location[0] = 0;
			values->valueRelease (&info->args[1]);
		}
		releaseCompletion ();
		completionHandler = argument (info, 2);
		completionArgument = argument (info, 3);
		// Both values are used after this call has returned, so each plain copy needs its own
		// reference.
		values->valueAddRef (&completionHandler);
		values->valueAddRef (&completionArgument);
		destroyLoader ();
		done = 0;

		IMoaStream* stream = nullptr;
		MoaError err = openLocation (location, &stream);
		if (err == kNoErr)
		{
			xmlDocument* document = xmlDocument::create (xtra->memory);
			TParslow_IMoaParslow* parse = nullptr;
			err = document ? TParslow_IMoaParslow::make (xtra, &parse) : kErrOutOfMem;
			if (err == kNoErr)
			{
				xtra->setDocument (document);
				// setDocument took over the only reference, so the cleanup below must not release
				// it; parseStream adds one for the parse.
				document = nullptr;
				streamParser = parse;
				err = parse->parseStream (stream, xtra->document, finishStream, this);
				stream = nullptr; // the parse owns it now
			}
			if (document)
				document->release ();
			if (stream)
			{
				stream->close ();
				stream->release ();
			}
			if (err == kNoErr)
			{
				error[0] = 0;
				return kNoErr;
			}
			// Also reached when no parse was made; streamParser is then null and nothing happens.
			releaseInterface (streamParser);
		}
		releaseCompletion ();
		// An empty location counts as a finished parse with an error text, yet its code is
		// returned to the host as well.
		if (err == kErrEmptyLocation)
		{
			done = 1;
			lookupString (xtra->callback, kStringEmptyLocation, error, sizeof (error));
		}
		return err;
	}

	static void finishStream (MoaError status, void* context)
	{
		static_cast<TParslow_IMoaDrXLingo*> (context)->finished (status);
	}

	void finished (MoaError status)
	{
		// Set before the handler is called, so a script that asks doneParsing from there gets 1.
		done = 1;
		error[0] = 0;
		MoaLong type = 0;
		IMoaMmValueService* values = xtra->values;
		// Type 0 means that no handler was given. In the same way, a completion argument of type 0
		// makes the handler run without arguments.
		if (values->valueType (&completionHandler, &type) == kNoErr && type != 0)
		{
			MoaSymbol handler = 0;
			MoaLong argType = 0;
			values->valueType (&completionArgument, &argType);
			MoaError err = values->valueToSymbol (&completionHandler, &handler);
			if (err == kNoErr)
				err = calls->callHandler (handler, argType != 0 ? 1 : 0, argType != 0 ? &completionArgument : nullptr,
				                          nullptr);
			if (err != kNoErr)
				lookupString (xtra->callback, kStringCompletionFailed, error, sizeof (error));
		}
		// Comes after the handler call, so a parse failure replaces the completion message. The
		// loader belongs to streamParser and must be read before that is released.
		if (status != 0 && xtra->streamLoader)
			xtra->streamLoader->describeError (error, sizeof (error));
		releaseCompletion ();
		releaseInterface (streamParser);
	}

	MoaError makeLists (MoaMmCallInfo* info, bool propertyShape)
	{
		IMoaMmListService* lists = nullptr;
		if (service (xtra->callback, ids::listService, &lists) != kNoErr)
			return kNoErr;
		IMoaMmValueService* values = xtra->values;
		// Both shapes fill a property list, which stays empty when there is no document or no
		// root.
		lists->newPropList (&info->result);
		xmlDocument* document = xtra->document;
		if (document && document->root)
		{
			// buildList starts at the root itself; buildPropList is called for each child of the
			// root, all adding to the same result.
			if (!propertyShape)
				buildList (values, lists, &info->result, document->root, ignoreWhitespace);
			else
				for (int32_t i = 0; i < document->root->childCount; i++)
					buildPropList (values, lists, keys, &info->result, document->root->children[i], ignoreWhitespace);
		}
		lists->release ();
		return kNoErr;
	}

	IMoaHandleService* handles = nullptr;
	IMoaCallHandler* calls = nullptr;
	// Serves one string or byte array parse; a stream parse has a loader of its own.
	xmlLoader* currentLoader = nullptr;
	bool ignoreWhitespace = true;
	char error[128] = {};
	TParslow_IMoaParslow* streamParser = nullptr;
	MoaMmValue completionHandler;
	MoaMmValue completionArgument;
	int32_t done = 0;
	PropListKeys keys;
};

const MoaID kInterfaces[] = {ids::registerInterface, ids::scriptInterface, kParslowInterface, ids::notificationClient,
                             ids::propertyReference};
// The 5 must equal the number of entries in kInterfaces, and each of those ids needs its branch in
// ParslowXtra::queryInterface.
const MoaClassInfo kClassInfo = {kClassId, 5, kInterfaces};

template <class T>
MoaError makeInto (ParslowXtra* xtra, void** out)
{
	T* made = nullptr;
	MoaError err = T::make (xtra, &made);
	*out = made;
	return err;
}

/** The system encoding is chosen when the library is loaded. */
struct ChooseAtLoad
{
	ChooseAtLoad () { chooseSystemEncoding (); }
} gChooseAtLoad;

} // namespace

void countLiveObject (int32_t delta) { gLiveObjects.fetch_add (delta); }

int32_t liveObjects () { return gLiveObjects.load (); }

MoaError ParslowXtra::create (IMoaCallback* callback, IMoaMemory* memory, ParslowXtra** out)
{
	*out = nullptr;
	void* block = memory->allocate (sizeof (ParslowXtra));
	if (!block)
		return kErrOutOfMem;
	auto* xtra = new (block) ParslowXtra;
	xtra->callback = callback;
	xtra->memory = memory;
	// Both references and the live count are taken before the services are asked for, because
	// release on the error path runs end, which gives all of them back.
	callback->addRef ();
	memory->addRef ();
	countLiveObject (1);
	MoaError err = service (callback, ids::valueService, &xtra->values);
	if (err == kNoErr)
		err = service (callback, ids::textConversion, &xtra->text);
	if (err != kNoErr)
	{
		xtra->release ();
		return err;
	}
	*out = xtra;
	return kNoErr;
}

// Each of the five plug-in interfaces is answered with a new object, so two calls share state only
// through this xtra. ids::unknown gives this object itself with one more reference.
MoaError ParslowXtra::queryInterface (const MoaID* iid, void** out)
{
	if (!iid || !out)
		return kErrBadParam;
	*out = nullptr;
	if (sameID (*iid, ids::registerInterface))
		return makeInto<TParslow_IMoaRegister> (this, out);
	if (sameID (*iid, ids::scriptInterface))
		return makeInto<TParslow_IMoaDrXLingo> (this, out);
	if (sameID (*iid, kParslowInterface))
		return makeInto<TParslow_IMoaParslow> (this, out);
	if (sameID (*iid, ids::notificationClient))
		return makeInto<TParslow_IMoaNotificationClient> (this, out);
	if (sameID (*iid, ids::propertyReference))
	{
		IMoaMmPropertyReference* reference = nullptr;
		// The null node picks the root of the current document. Before a parse document is null,
		// and the reference has no node.
		MoaError err = makePropertyReference (this, document, nullptr, &reference);
		*out = reference;
		return err;
	}
	if (sameID (*iid, ids::unknown))
	{
		addRef ();
		*out = static_cast<IMoaUnknown*> (this);
		return kNoErr;
	}
	return kErrNoInterface;
}

uint32_t ParslowXtra::addRef () { return static_cast<uint32_t> (count.fetch_add (1) + 1); }

uint32_t ParslowXtra::release ()
{
	// Kept in a local because end frees this object, after which count must not be read. A count
	// of 1 becomes 0 here and ends it.
	int32_t left = count.fetch_sub (1) - 1;
	if (left == 0)
		end ();
	return static_cast<uint32_t> (left);
}

// Takes over the caller's reference to replacement, which may be null. The field changes first, so
// nothing finds the old document here while it is being released.
void ParslowXtra::setDocument (xmlDocument* replacement)
{
	xmlDocument* old = document;
	document = replacement;
	if (old)
		old->release ();
}

void ParslowXtra::end ()
{
	setDocument (nullptr);
	releaseInterface (values);
	releaseInterface (text);
	// Copied out because the fields are gone after the destructor. mem has to free the block
	// before its own reference is given up.
	IMoaMemory* mem = memory;
	IMoaCallback* host = callback;
	this->~ParslowXtra ();
	mem->free (this);
	countLiveObject (-1);
	host->release ();
	mem->release ();
}

} // namespace parslow

// ---------------------------------------------------------------------------
// The kit's entry points.

using namespace moa;

extern "C" {

MoaError DllGetClassInfo (const MoaClassInfo** table, MoaLong* count)
{
	if (!table || !count)
		return kErrBadParam;
	*table = &parslow::kClassInfo;
	*count = 1;
	return kNoErr;
}

MoaError DllGetClassForm (const MoaID* classId, MoaLong* form)
{
	if (!classId || !form || !sameID (*classId, parslow::kClassId))
		return kErrBadParam;
	*form = kClassForm;
	return kNoErr;
}

MoaError DllGetClassObject (const MoaID* classId, IMoaCallback* callback, IMoaMemory* memory, IMoaUnknown** out)
{
	if (!classId || !callback || !memory || !out || !sameID (*classId, parslow::kClassId))
		return kErrBadParam;
	parslow::ParslowXtra* xtra = nullptr;
	MoaError err = parslow::ParslowXtra::create (callback, memory, &xtra);
	*out = xtra;
	return err;
}

MoaError DllGetInterface (IMoaUnknown* object, const MoaID* iid, void** out)
{
	// Only object is tested here; ParslowXtra::queryInterface tests iid and out itself.
	if (!object)
		return kErrBadParam;
	return object->queryInterface (iid, out);
}

// 0 allows unloading; 1 refuses it while objects reported to countLiveObject are alive.
MoaError DllCanUnloadNow () { return parslow::liveObjects () == 0 ? 0 : 1; }

// Kept for lookupString, which passes it back to the host when it begins and ends the use of
// resources.
MoaError ppcSetFileRef (const char* fileRef)
{
	parslow::setFileRef (fileRef);
	return kNoErr;
}
}
