// The stub plug-in's objects, registration and handlers.
#include "xtras/qvwin/qvwin.h"

#include "xtras/interface/moakit.h"
#include "xtras/qvwin/qvwintable.h"

#include <cstring>
#include <new>

namespace qvwin {

using namespace moa;

namespace {

int32_t gLiveObjects = 0;

/** The lifecycle every interface object of the stub shares: its own count,
 * one reference to the plug-in object per own reference plus one for being
 * alive. */
template <class Base, class Derived>
class StubInterface : public Base
{
public:
	explicit StubInterface (QvWinXtra* xtra) : xtra (xtra)
	{
		xtra->addRef ();
		xtra->addRef ();
		gLiveObjects++;
	}
	MoaError queryInterface (const MoaID* iid, void** out) override { return xtra->queryInterface (iid, out); }
	uint32_t addRef () override
	{
		xtra->addRef ();
		return ++count;
	}
	uint32_t release () override
	{
		QvWinXtra* owner = xtra;
		uint32_t left = --count;
		if (left == 0)
		{
			IMoaMemory* memory = owner->memory;
			static_cast<Derived*> (this)->~Derived ();
			memory->free (this);
			gLiveObjects--;
			owner->release ();
		}
		owner->release ();
		return left;
	}

protected:
	QvWinXtra* xtra;
	uint32_t count = 1;
};

template <class T>
T* makeInterface (QvWinXtra* xtra)
{
	void* block = xtra->memory->allocate (sizeof (T));
	return block ? new (block) T (xtra) : nullptr;
}

class TStdXtra_IMoaRegister final : public StubInterface<IMoaRegister, TStdXtra_IMoaRegister>
{
public:
	using StubInterface::StubInterface;

	MoaError registerXtra (IMoaCache* cache, IMoaDictionary* xtraDictionary) override
	{
		IMoaDictionary* entry = nullptr;
		MoaError err = cache->addRegistryEntry (&kClassId, &ids::scriptInterface, &entry);
		if (err != kNoErr)
			return err;
		const char* header = "xtra qvWin\n";
		size_t headerLength = std::strlen (header);
		size_t tableLength = std::strlen (kMessageTable);
		char* text = static_cast<char*> (xtra->memory->allocate (kTableRoom));
		if (!text || headerLength + tableLength + 1 > kTableRoom)
		{
			if (text)
				xtra->memory->free (text);
			if (entry)
				entry->release ();
			return kErrOutOfMem;
		}
		std::memcpy (text, header, headerLength);
		std::memcpy (text + headerLength, kMessageTable, tableLength + 1);
		err = entry->put (9, text, 0, "msgTable");
		xtra->memory->free (text);
		entry->release ();
		return err;
	}
};

class TStdXtra_IMoaMmXScript final : public StubInterface<IMoaMmXScript, TStdXtra_IMoaMmXScript>
{
public:
	using StubInterface::StubInterface;

	/** Every declared handler: success, the result as the host set it. */
	MoaError call (MoaMmCallInfo*) override { return kNoErr; }

	// Kept in the interface's later slots; call does not route to them.
	virtual MoaError globalHandler (MoaMmCallInfo*)
	{
		return xtra->utilities ? xtra->utilities->printMessage ("GlobalHandler called\n") : kErrNoService;
	}
	virtual MoaError parentHandler (MoaMmCallInfo*)
	{
		return xtra->utilities ? xtra->utilities->printMessage ("ParentHandler called\n") : kErrNoService;
	}
	virtual MoaError childHandler (MoaMmCallInfo* info)
	{
		if (!xtra->utilities || !xtra->values || !info || info->argCount < 2)
			return kErrBadParam;
		MoaLong value = 0;
		MoaError err = xtra->values->valueToInteger (&info->args[1], &value);
		if (err == kNoErr)
			err = xtra->utilities->printMessage1 ("ChildHandler called with (%d)\n", value);
		if (err == kNoErr)
			err = xtra->values->integerToValue (17, &info->result);
		return err;
	}
};

const MoaID kInterfaces[] = {ids::registerInterface, ids::scriptInterface};
const MoaClassInfo kClassInfo = {kClassId, 2, kInterfaces};

} // namespace

int32_t liveObjects () { return gLiveObjects; }

MoaError QvWinXtra::create (IMoaCallback* callback, IMoaMemory* memory, QvWinXtra** out)
{
	*out = nullptr;
	void* block = memory->allocate (sizeof (QvWinXtra));
	if (!block)
		return kErrOutOfMem;
	auto* xtra = new (block) QvWinXtra;
	xtra->callback = callback;
	xtra->memory = memory;
	callback->addRef ();
	memory->addRef ();
	gLiveObjects++;
	MoaError err = callback->queryService (&ids::scriptValues, reinterpret_cast<void**> (&xtra->values));
	if (err != kNoErr)
	{
		xtra->values = nullptr;
		xtra->release ();
		return err;
	}
	err = callback->queryService (&ids::utilities, reinterpret_cast<void**> (&xtra->utilities));
	if (err != kNoErr)
	{
		xtra->utilities = nullptr;
		xtra->release ();
		return err;
	}
	*out = xtra;
	return kNoErr;
}

MoaError QvWinXtra::queryInterface (const MoaID* iid, void** out)
{
	if (!iid || !out)
		return kErrBadParam;
	*out = nullptr;
	IMoaUnknown* made = nullptr;
	if (sameID (*iid, ids::registerInterface))
		made = makeInterface<TStdXtra_IMoaRegister> (this);
	else if (sameID (*iid, ids::scriptInterface))
		made = makeInterface<TStdXtra_IMoaMmXScript> (this);
	else if (sameID (*iid, ids::unknown))
	{
		addRef ();
		*out = static_cast<IMoaUnknown*> (this);
		return kNoErr;
	}
	else
		return kErrNoInterface;
	if (!made)
		return kErrOutOfMem;
	*out = made;
	return kNoErr;
}

uint32_t QvWinXtra::addRef () { return ++count; }

uint32_t QvWinXtra::release ()
{
	uint32_t left = --count;
	if (left == 0)
		end ();
	return left;
}

void QvWinXtra::end ()
{
	if (values)
		values->release ();
	if (utilities)
		utilities->release ();
	IMoaMemory* mem = memory;
	IMoaCallback* host = callback;
	this->~QvWinXtra ();
	mem->free (this);
	gLiveObjects--;
	host->release ();
	mem->release ();
}

} // namespace qvwin

// ---------------------------------------------------------------------------
// The kit's entry points. No exception leaves them: nothing in the stub throws
// (its objects live in host memory, made with placement new).

using namespace moa;

extern "C" {

MoaError DllGetClassInfo (const MoaClassInfo** table, MoaLong* count)
{
	if (!table || !count)
		return kErrBadParam;
	*table = &qvwin::kClassInfo;
	*count = 1;
	return kNoErr;
}

MoaError DllGetClassForm (const MoaID* classId, MoaLong* form)
{
	if (!classId || !form || !sameID (*classId, qvwin::kClassId))
		return kErrBadParam;
	*form = kClassForm;
	return kNoErr;
}

MoaError DllGetClassObject (const MoaID* classId, IMoaCallback* callback, IMoaMemory* memory, IMoaUnknown** out)
{
	if (!classId || !callback || !memory || !out || !sameID (*classId, qvwin::kClassId))
		return kErrBadParam;
	*out = nullptr;
	qvwin::QvWinXtra* xtra = nullptr;
	MoaError err = qvwin::QvWinXtra::create (callback, memory, &xtra);
	*out = xtra;
	return err;
}

MoaError DllGetInterface (IMoaUnknown* object, const MoaID* iid, void** out)
{
	if (!object)
		return kErrBadParam;
	return object->queryInterface (iid, out);
}

MoaError DllCanUnloadNow () { return qvwin::liveObjects () == 0 ? 0 : 1; }

MoaError ppcSetFileRef (const char*) { return kNoErr; }
}
