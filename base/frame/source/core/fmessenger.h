// The messenger: decouples senders from receivers in time. Any thread posts
// an FMessage for a target; the main thread delivers the posted messages once
// per main-loop pass (before the deferred change notifications). Beside the
// queue it keeps receivers by name and numbered receiver groups.
#pragma once

#include "core/flock.h"
#include "core/imessage.h"
#include "objects/cmobject.h"

class CmBTreeDictionary;
class CmLinkedList;
class CmQueue;
class FMessage;

/** One waiting message: it holds the message's reference and borrows the
 * target. Lives in the messenger's queues only. */
class FPostedMessage : public CmObject
{
public:
	DECLARE_CMCLASS (FPostedMessage, CmObject)

	/** Takes over the caller's reference to the message. */
	explicit FPostedMessage (FMessage* message = nullptr, FUnknown* target = nullptr, int32 delay = 0);
	/** Copies target and delay; takes a reference of its own to the message. */
	FPostedMessage (const FPostedMessage& other);
	FPostedMessage& operator= (const FPostedMessage&) = delete;
	~FPostedMessage () override;

	/** Target given (or any, when null) and ID equal (or any, when null). */
	bool matches (FUnknown* forTarget, const char8* id) const;

	FMessage* message;
	FUnknown* target;
	int32 delay; ///< delivery passes still to wait
};

/** The process-wide messenger (instance ()); further messengers can be made
 * for tests. Its reference count is not used: addRef and release do nothing.
 *
 * Locks, always taken in this order: the dispatch lock (a whole delivery pass,
 * removal, queries) before the post lock (the posted queue). Posting takes
 * only the post lock, so any thread may post at any time and never waits for
 * a delivery pass. The registry lock guards the named receivers and the
 * groups; sendTo and sendToGroup take the dispatch lock before it and call
 * handlers with both held, so the order is dispatch, registry, post
 * everywhere. All three are recursive: handlers may post, remove, query,
 * send and even run a nested pass.
 *
 * The messenger holds no reference to targets or receivers: a target calls
 * removeMessages (or unregisterReceiver) for itself before it goes.
 * Nothing here is for the audio thread (locks, allocation). */
class FMessenger : public CmObject, public IMessenger
{
public:
	DECLARE_ABSTRACT_CMCLASS (FMessenger, CmObject)

	FMessenger ();
	/** Releases the waiting messages without delivering them; receivers are
	 * left alone. */
	~FMessenger () override;
	FMessenger (const FMessenger&) = delete;
	FMessenger& operator= (const FMessenger&) = delete;

	/** The process-wide messenger; null once it has been destroyed at exit. Any thread. */
	static FMessenger* instance ();

	/** A messenger is never copied: a new empty one. */
	FMessenger* clone () const override { return new FMessenger; }

	// FUnknown: answers IMessenger; no counting.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	// IMessenger
	tresult post (FUnknown* target, FUnknown* message) override;
	tresult cancel (FUnknown* target, FUnknown* message) override;
	tresult hasPendingFor (FUnknown* target) override;

	/** Queues the message for the target, taking over the caller's reference;
	 * it is delivered in the (delay + 1)-th pass from now. With unique, a
	 * message is dropped (released) when one with the same ID already waits
	 * in the posted queue for the same target. Any thread; post lock only. */
	void post (FUnknown* target, FMessage* message, bool unique = false, int32 delay = 0);
	/** One delivery pass: entries whose delay is up are delivered in posting
	 * order, the others wait one pass less. Messages posted meanwhile wait for
	 * the next pass. Returns at once, without a lock, when nothing is posted
	 * or delivery is suspended. Main thread (or whoever delivers). */
	void dispatchPending ();
	/** Withdraws (releases) every waiting entry for the target (a null target:
	 * only the entries posted without one), only those with the filter's ID
	 * when a filter is given. Any thread. */
	void removeMessages (FUnknown* target, FMessage* filter = nullptr);
	/** Without target and ID: whether the posted queue holds anything.
	 * Otherwise whether an entry for the target (when given) with the ID
	 * (when given) waits in either queue. Any thread. */
	bool hasPending (FUnknown* target = nullptr, const char8* id = nullptr);
	/** While suspended, dispatchPending delivers nothing; posting goes on and
	 * delays count only passes that ran. Answers the previous state, which
	 * callers restore. Any thread. */
	bool setDispatchSuspended (bool suspended);
	bool isDispatchSuspended () const;

	/** The target's handleMessage, at once; 0 without a target. */
	int32 sendNow (CmObject* target, FMessage* message);

	/** Adds name -> receiver (not referenced); false when the name is taken
	 * or an argument is missing. Any thread. */
	bool registerReceiver (const char8* name, CmObject* receiver);
	/** Removes the name and withdraws the receiver's waiting messages; false
	 * when the name was not registered. Any thread. */
	bool unregisterReceiver (const char8* name);
	/** The named receiver's handleMessage result, or 0 when there is none.
	 * With alsoNetwork, the message also goes to the receivers of that name
	 * in the other program instances. The caller keeps its message. Any
	 * thread; waits for a delivery pass running on another thread. */
	int32 sendTo (const char8* name, FMessage* message, bool alsoNetwork = false);
	/** As sendTo, but posts the message (taking over the caller's reference);
	 * without such a receiver the message is released and false answered. */
	bool postTo (const char8* name, FMessage* message, bool alsoNetwork = false);

	/** Appends an empty group; answers its number (1 for the first). */
	int32 newGroup ();
	/** Removes the group; later groups move down one number. False when it
	 * does not exist. */
	bool removeGroup (int32 number);
	/** A member is not referenced. False when the group does not exist. */
	bool addToGroup (int32 number, CmObject* receiver);
	bool removeFromGroup (int32 number, CmObject* receiver);
	/** Every member's handleMessage, in order; a member that leaves the group
	 * during the send gets nothing more and the others still get theirs.
	 * False when the group does not exist. The caller keeps its message. */
	bool sendToGroup (int32 number, FMessage* message);
	/** Posts a clone of the message for every member, then releases the
	 * message (also when the group does not exist); false then. */
	bool postToGroup (int32 number, FMessage* message);

	/** Where messages for other program instances go: installed by the
	 * network messaging when it runs; without it (null) they go nowhere. The
	 * forwarder adds its own references to the message. The program's
	 * network messenger (net/nmessenger.h) installs it while it runs, that
	 * is while the user has network messaging turned on. */
	using NetworkForward = void (*) (const char8* receiverName, FMessage* message);
	static void setNetworkForward (NetworkForward forward);

private:
	struct SharedTag
	{
	};
	explicit FMessenger (SharedTag);

	// Registry lock held.
	CmObject* findReceiver (const char8* name) const;
	CmLinkedList* groupAt (int32 number) const;

	FLock postLock;
	CmQueue* posted;
	FLock dispatchLock;
	CmQueue* delivering;
	FLock registryLock;
	int32 suspended = 0;   // read without a lock: atomic access only
	int32 postedCount = 0; // size of the posted queue, readable without a lock
	CmBTreeDictionary* receivers;
	CmLinkedList* groups = nullptr;
	bool shared = false;
};
