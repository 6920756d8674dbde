// FController: the base of most controllers (value containers, alert and
// dialog controllers, the edition's controllers). It keeps named objects
// (owned or borrowed) and answers IController and IHostController.
// UDelegatingController answers IController by forwarding to another
// controller. FControllerList is a controller made of named child
// controllers. Main thread.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"
#include "values/icontroller.h"

#include <memory>
#include <string>
#include <vector>

class FController : public CmObject, public IController, public IHostController
{
public:
	DECLARE_CMCLASS (FController, CmObject)

	FController () = default;
	/** Copies the named objects (owned ones shared with a reference). */
	FController (const FController& other);
	FController& operator= (const FController&) = delete;
	~FController () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- Operations after those of CmObject, in slot order
	/** The message to CmObject::handleMessage. */
	virtual int32 handleControllerMessage (FMessage* message) { return CmObject::handleMessage (message); }
	/** Null here; derived classes return their values (borrowed). */
	UValue* findValue (const char8* name) override { return nullptr; }
	/** The object stored under the name (borrowed), or null. */
	FUnknown* getObject (const char8* name) override;
	/** Replaces an entry of that name; a null object removes it. True. */
	bool setObject (FUnknown* object, const char8* name, bool owned) override;
	/** findValue as value interface (a reference added). */
	virtual FUnknown* queryValue (const char8* name);

	//--- The rest of IController
	int32 handleMessage (FMessage* message) override { return handleControllerMessage (message); }
	bool testCondition (const char8* name) override { return false; }
	CmObject* createView (CmObject* element, CmObject* description) override { return nullptr; }
	CmObject* viewCreated (CmObject* view, CmObject* element) override { return view; }
	void notify (CmObject* view, CmObject* templateElement) override {}

	//--- IHostController
	FUnknown* getValue (const char8* name) override { return queryValue (name); }

	int32 countObjects () const;
	const char8* getObjectName (int32 index) const;
	FUnknown* getObjectAt (int32 index) const;

	/** True with the number when the text begins with the prefix and an
	 * integer follows somewhere after it; else -1 and false. */
	static bool parseIndexedName (const char8* text, const char8* prefix, int32& index);
	static int32 indexFromName (const char8* text, const char8* prefix);
	/** The rest of a text that begins with the prefix. */
	static bool stripPrefix (const char8* text, const char8* prefix, String& rest);

private:
	struct NamedObject
	{
		std::string name;
		FUnknown* object;
		bool owned;
	};
	std::unique_ptr<std::vector<NamedObject>> objects;
};

/** A mixin that answers IController by forwarding to a delegate (held with a
 * reference). The mixing class supplies addRef and release. */
class UDelegatingController : public IController
{
public:
	explicit UDelegatingController (IController* delegate = nullptr);
	UDelegatingController (const UDelegatingController&) = delete;
	UDelegatingController& operator= (const UDelegatingController&) = delete;
	virtual ~UDelegatingController ();

	void setDelegate (IController* delegate);
	IController* getDelegate () const { return delegate; }

	/** FUnknown and IController give this face; other IDs go to the
	 * delegate (null and -1 without one). */
	tresult queryInterface (const TUID _iid, void** obj) override;

	int32 handleMessage (FMessage* message) override;
	UValue* findValue (const char8* name) override;
	bool testCondition (const char8* name) override;
	FUnknown* getObject (const char8* name) override;
	/** Never forwarded: false. */
	bool setObject (FUnknown* object, const char8* name, bool owned) override { return false; }
	CmObject* createView (CmObject* element, CmObject* description) override;
	CmObject* viewCreated (CmObject* view, CmObject* element) override;
	void notify (CmObject* view, CmObject* templateElement) override;

private:
	IController* delegate = nullptr;
};

/** A name and a child controller (a reference). */
class FControllerEntry : public CmObject
{
public:
	DECLARE_CMCLASS (FControllerEntry, CmObject)

	FControllerEntry () = default;
	FControllerEntry (const ConstString& name, IController* controller);
	FControllerEntry (const FControllerEntry& other);
	~FControllerEntry () override;

	const String& getName () const { return name; }
	IController* getController () const { return controller; }

private:
	String name;
	IController* controller = nullptr;
};

class FControllerList : public FController
{
public:
	DECLARE_CMCLASS (FControllerList, FController)

	FControllerList () = default;
	FControllerList (const FControllerList& other);
	~FControllerList () override;

	/** Appends an entry (a reference to the controller); answers it. */
	IController* addController (const char8* name, IController* controller);
	/** As addController, the entry placed at the index (clamped to the
	 * list): a part that comes and goes keeps its place in the order. */
	IController* insertController (int32 index, const char8* name, IController* controller);
	/** Removes the first entry holding that very controller. */
	void removeController (IController* controller);
	IController* getControllerAt (int32 index) const;
	/** The entry's name as 8-bit text; "" when there is none. */
	const char8* getNameAt (int32 index) const;
	/** By name (first added wins); with dotted paths, "a.b" asks "a" for
	 * "b". Null for a null or empty name. */
	IController* findController (const char8* name);
	void setDottedPaths (bool on) { dottedPaths = on; }
	int32 countControllers () const { return (int32)entries.size (); }

	/** Hands the message to the children in order: the first 1 ends it, a
	 * 2 is remembered; the same message sent back during its pass gets 0.
	 * Another message sent meanwhile (a popup menu's items asking for their
	 * commands while a click's message runs it) has a pass of its own. */
	int32 handleControllerMessage (FMessage* message) override;
	/** Always null: the list has no values of its own. */
	UValue* findValue (const char8* name) override { return nullptr; }
	/** A child controller first, then the named objects. */
	FUnknown* getObject (const char8* name) override;
	/** Any child's condition. */
	virtual bool testChildConditions (const char8* name);
	bool testCondition (const char8* name) override { return testChildConditions (name); }

private:
	std::vector<FControllerEntry*> entries;
	bool dottedPaths = false;
	/** The messages whose pass runs, the innermost last. */
	std::vector<FMessage*> passing;
};
