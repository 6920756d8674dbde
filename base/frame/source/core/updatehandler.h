// The update handler: the process-wide registry of dependents. It tells the
// dependents of an object of a change at once (immediate delivery) or later
// from the main loop (deferred delivery), and survives dependents removed
// while a delivery is under way. It neither owns nor counts the objects and
// dependents it records.
#pragma once

#include "core/flock.h"
#include "core/fobject.h"

/** Registry of dependents with immediate and deferred change delivery.
 * Objects are passed as FUnknown, dependents as IDependent; results are 0
 * done, 1 nothing done. Operations keep this order. Any thread. */
class IUpdateHandler : public FUnknown
{
public:
	virtual tresult addDependent (FUnknown* object, IDependent* dependent) = 0;
	virtual tresult removeDependent (FUnknown* object, IDependent* dependent) = 0;
	virtual tresult triggerChange (FUnknown* object, int32 message) = 0;
	virtual tresult deferChange (FUnknown* object, int32 message) = 0;

	static constexpr FUID iid{0xF5246D56, 0x86544D60, 0xB026AFB5, 0x7B697B37};

protected:
	~IUpdateHandler () = default;
};

/** Control of the deferred changes. Operations keep this order. Any thread. */
class IUpdateManager : public FUnknown
{
public:
	/** Drops every queued change of the object, whatever its message. */
	virtual tresult cancelDeferred (FUnknown* object) = 0;
	/** Delivers the queued changes of the object, or of all objects for null. */
	virtual tresult flushDeferred (FUnknown* object) = 0;

	static constexpr FUID iid{0x030B780C, 0xD6E6418D, 0x8CE00BC2, 0x09C834D4};

protected:
	~IUpdateManager () = default;
};

namespace Update
{

struct DeferedChange
{
	FUnknown* object = nullptr;
	int32 message = 0;

	bool operator== (const DeferedChange& other) const = default;
};

struct CopyIndex;

// A delivery under way: the delivering call's own copy of the dependents.
// Entries are blanked (atomically) by removeDependent from any thread; a
// long copy gets an index of its entries at its first removal (made and
// read under the handler's lock, freed by the delivering call at its end).
struct UpdateData
{
	FUnknown* object = nullptr;
	IDependent** dependents = nullptr;
	int32 count = 0;
	CopyIndex* index = nullptr;
};

struct Tables;

} // namespace Update

/** The update handler. Any thread may call any operation; all serialize on one
 * recursive lock. The dependents' update calls and the changed object's
 * onChangeDone of an immediate delivery run on the calling thread without
 * the lock held, so a dependent may add, remove or notify from its update.
 * None of it is for the audio thread (locks and allocation). */
class UpdateHandler : public FObject, public IUpdateHandler, public IUpdateManager
{
	DECLARE_FCLASS (UpdateHandler, FObject)
public:
	/** Installs itself as the process-wide handler when none is installed. */
	UpdateHandler ();
	/** Clears the process-wide handler when it is this one. Nobody is told. */
	~UpdateHandler () override;

	/** The shared handler, made on first use unless singletons were already
	 * released (then null). Takes no lock: the first use must come before a
	 * second thread asks. */
	static UpdateHandler* instance ();

	/** The process-wide handler, or null while none exists. Never creates
	 * one. Any thread; lock-free. */
	static IUpdateHandler* current ();
	/** Makes handler the process-wide one when none is installed; answers
	 * whether it did. */
	static bool install (IUpdateHandler* handler);
	/** Clears the process-wide handler when it is handler. */
	static void uninstall (IUpdateHandler* handler);

	//--- FUnknown, for every face
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	//--- IUpdateHandler
	using FObject::addDependent;
	using FObject::removeDependent;
	/** 1 when the object, its identity or the dependent is null. The same pair
	 * added twice is called twice per change. */
	tresult addDependent (FUnknown* object, IDependent* dependent) override;
	/** With an object and a dependent removes that pair; with an object alone
	 * every pair of the object; with a dependent alone that dependent from every
	 * object. Blanks the removed dependents in every delivery under way. */
	tresult removeDependent (FUnknown* object, IDependent* dependent) override;
	/** Drops at once what removed pairs left of the shared handler's
	 * records of dependents (which otherwise go when the records have
	 * doubled): a task that let go of every pair it added then leaves
	 * nothing allocated, as the fuzz targets' leak check asks of an input.
	 * Makes no handler. */
	static void dropIdleRecords ();
	/** Immediate delivery; 0 when at least one dependent was told. */
	tresult triggerChange (FUnknown* object, int32 message) override;
	/** Queues the change once per object and message, when the object has
	 * dependents; otherwise calls its onChangeDone at once (with the lock held). */
	tresult deferChange (FUnknown* object, int32 message) override;

	//--- IUpdateManager
	tresult cancelDeferred (FUnknown* object) override;
	/** Delivers queued changes on the calling thread (normally the main thread),
	 * including those queued meanwhile. Changes of an object whose delivery is
	 * under way are kept for a later flush. Always 0. */
	tresult flushDeferred (FUnknown* object) override;

	/** The immediate delivery. With skipChangeDone the caller calls the object's
	 * onChangeDone itself later. */
	tresult notify (FUnknown* object, int32 message, bool skipChangeDone);

	/** Whether the object has dependents and every one of them is among the
	 * count given (a value whose every dependent said it shows nothing).
	 * Any thread. */
	bool dependsOnlyOn (FUnknown* object, IDependent* const* dependents, int32 count);

	/** Calls onChangeDone (message) of the object when it is an FObject and the
	 * message is not kDestroyed. */
	static void callChangeDone (FUnknown* object, int32 message);

	/** For the destructor of an object others depend on: tells its dependents
	 * that it goes (kDestroyed), then drops every pair of the object and its
	 * queued changes. Dependents are kept by address, so one that did not let
	 * go would otherwise be called for the next object made at that address.
	 * Nothing once singletons were released. Main thread. */
	static void objectGoes (FUnknown* object);

private:
	FLock lock;
	Update::Tables* tables;

	bool deliveryUnderWay (FUnknown* identity) const;
	bool takeQueued (FUnknown* identity, Update::DeferedChange& change);
};
