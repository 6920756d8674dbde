// Type-ahead selection for list-like views. The view keeps one UKeySelector,
// offers it every key press first (onKey) and serves it through
// IKeySelector: the current entry to start from, the next entry (wrapping)
// and the entry to select. Typed letters form a prefix that the selector
// matches without regard to case; the prefix is forgotten one second after
// the last accepted letter (checked on the controller's idle step, so the
// virtual clock of the headless platform drives it too).
//
// Main thread only.
#pragma once

#include "objects/cmobject.h"

#include <string>

class String;
struct UKeyCode;

/** The list side of type-ahead. The cookie is the list's own: the key
 * selector hands it back unchanged. */
class IKeySelector
{
public:
	virtual ~IKeySelector () = default;
	/** The entry a search starts from (the current one, 0 when none) and its
	 * text; false when there is nothing to search. */
	virtual bool getCurrentKeyEntry (int32& index, void*& cookie, String& text) = 0;
	/** Advances index to the next entry, wrapping after the last, and gives
	 * its text; false when there is none. */
	virtual bool getNextKeyEntry (int32& index, void* cookie, String& text) = 0;
	/** Selects the entry (deselect all, make it visible, select it); -1
	 * leaves the selection as it is. */
	virtual void selectKeyEntry (int32 index, void* cookie) = 0;
};

class UKeySelector : public CmObject
{
public:
	DECLARE_CMCLASS (UKeySelector, CmObject)

	/** The time-out of a typed prefix in milliseconds. */
	static constexpr int32 kTimeoutMs = 1000;

	/** Client borrowed: the view owns the key selector and outlives it. */
	explicit UKeySelector (IKeySelector* client = nullptr);
	/** The same client, a copy of the typed letters and of the time; the
	 * copy joins the idle clients of its own when a sequence runs. */
	UKeySelector (const UKeySelector& other);
	/** Leaves the idle clients when a sequence runs. */
	~UKeySelector () override;

	/** True when the key was consumed by type-ahead. */
	bool onKey (const UKeyCode& key);
	/** "Idle": ends a sequence more than a second after its last letter;
	 * true for "Idle" only. */
	int32 handleMessage (FMessage* message) override;

	IKeySelector* getClient () const { return client; }
	void setClient (IKeySelector* newClient) { client = newClient; }
	/** The lower-case characters typed so far. */
	const std::u16string& getTyped () const { return typed; }
	bool isRunning () const { return lastKeyTime != -1; }

private:
	IKeySelector* client = nullptr;
	std::u16string typed;
	int32 lastKeyTime = -1;

	void endSequence ();
	void startIdle ();
};
