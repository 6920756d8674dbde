// Editor constructors: which kind of container event an editor edits and
// how to open it for a set of edit contexts. They stand in one process-wide
// registry; "Open" asks it for the first constructor that can edit the
// object, which shows the contexts in a window already editing such
// contexts, else opens a new one. Main thread only.
#pragma once

#include "model/data/meventfilter.h"

#include "core/fstring.h"
#include "objects/cmobject.h"

#include <vector>

class CmArray;
class CmContainer;
class MEditUnitController;
class UWindow;

class MEditorConstructor : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (MEditorConstructor, CmObject)

	MEditorConstructor () = default;
	MEditorConstructor (const MEditorConstructor& other) : CmObject (other) {}

	/** Whether the object (a container event) is one this editor edits. */
	virtual bool canEdit (CmObject* object) = 0;
	/** Every context of the container whose container event this editor
	 * edits goes into the output. */
	virtual void collectEditableContexts (const CmContainer& contexts, CmContainer& output);
	/** More contexts for the objects: none here (false). */
	virtual bool expandContexts (const CmContainer& objects, CmContainer& candidates, CmContainer& output)
	{
		return false;
	}
	/** Opens editor windows for the contexts, adding them to the windows. */
	virtual bool openEditors (const CmContainer& contexts, CmContainer& windows) = 0;
	/** Shows the contexts in an open editor of this kind; false here. */
	virtual bool showInOpenEditor (const CmContainer& contexts) { return false; }
	virtual const char8* getDescription () const { return nullptr; }
	/** The edit unit controllers for the contexts, into the output (owning); false here. */
	virtual bool createUnitControllers (const CmContainer& contexts, CmArray& output) { return false; }
	/** The first created unit controller when it is an MEditUnitController
	 * (the caller's reference), else null. */
	virtual MEditUnitController* getEditUnitController (const CmContainer& contexts);
};

/** Edits container events of a class (or derived from it); finds open
 * windows by the class of their unit controllers (null: any). The three
 * texts are borrowed (static texts). */
class MEventEditorConstructor : public MEditorConstructor
{
public:
	DECLARE_ABSTRACT_CMCLASS (MEventEditorConstructor, MEditorConstructor)

	MEventEditorConstructor (const char8* eventClass, const char8* unitClass, const char8* description)
	: eventClass (eventClass), unitClass (unitClass), description (description)
	{
	}
	MEventEditorConstructor (const MEventEditorConstructor& other) = default;

	bool canEdit (CmObject* object) override;
	/** The first open window whose edit unit controller qualifies takes the
	 * contexts it lacks; the first added (else the one of the first given
	 * context's container) becomes current and the window comes to the
	 * front. False when no window qualifies. */
	bool showInOpenEditor (const CmContainer& contexts) override;
	const char8* getDescription () const override { return description; }
	const char8* getEventClass () const { return eventClass; }

protected:
	/** Whether the window's unit controller is one of this editor's: here
	 * of the unit class (any without one). */
	virtual bool qualifies (UWindow* window, CmObject* unit) const;

	const char8* eventClass;
	const char8* unitClass;
	const char8* description;
};

/** A time editor: a factory makes the unit controllers, each opens in a
 * window of its own under a new time edit controller. */
class MTimeEditorConstructor : public MEventEditorConstructor
{
public:
	DECLARE_CMCLASS (MTimeEditorConstructor, MEventEditorConstructor)

	using Factory = bool (*) (const CmContainer& contexts, CmArray& output);

	MTimeEditorConstructor (const char8* eventClass = nullptr, const char8* unitClass = nullptr,
	                        const char8* description = nullptr, Factory factory = nullptr)
	: MEventEditorConstructor (eventClass, unitClass, description), factory (factory)
	{
	}
	MTimeEditorConstructor (const MTimeEditorConstructor& other) = default;

	/** False without an editable context or unit controllers; else a
	 * window per unit controller (the desktop's default area), each added
	 * to the windows. */
	bool openEditors (const CmContainer& contexts, CmContainer& windows) override;
	bool createUnitControllers (const CmContainer& contexts, CmArray& output) override;

private:
	Factory factory;
};

/** A choice of editors for one kind of object, one of them current. Owns
 * its sub-constructors and their names. */
class MMultiEditorConstructor : public MEditorConstructor
{
public:
	DECLARE_CMCLASS (MMultiEditorConstructor, MEditorConstructor)

	MMultiEditorConstructor () = default;
	/** Clones of the sub-constructors; current and default at the same places. */
	MMultiEditorConstructor (const MMultiEditorConstructor& other);
	~MMultiEditorConstructor () override;

	bool canEdit (CmObject* object) override { return false; }
	void collectEditableContexts (const CmContainer& contexts, CmContainer& output) override;
	bool openEditors (const CmContainer& contexts, CmContainer& windows) override;
	bool showInOpenEditor (const CmContainer& contexts) override;

	/** Takes the constructor's reference. The first one, or any with
	 * makeDefault (then at the head), becomes current and default. */
	void addConstructor (MEditorConstructor* constructor, const char16* name, bool makeDefault);
	/** The name stored with the constructor; null when not held. */
	const char16* getNameOf (const MEditorConstructor* constructor) const;
	MEditorConstructor* findByName (const char16* name) const;
	/** False (no change) for a constructor not held. */
	bool setCurrent (MEditorConstructor* constructor);
	void resetToDefault () { current = defaultOne; }
	MEditorConstructor* getCurrent () const { return current; }
	MEditorConstructor* getDefault () const { return defaultOne; }
	int32 countConstructors () const { return (int32)constructors.size (); }

private:
	std::vector<MEditorConstructor*> constructors; ///< one reference each
	std::vector<String> names;
	MEditorConstructor* current = nullptr;
	MEditorConstructor* defaultOne = nullptr;
};

/** Accepts an event an editor can open from a time view: the constructor
 * edits it, the view has a context for it whose edit methods take it, and
 * that context's container is not locked. Borrows both. */
class MConstructorEventFilter : public MEventFilter
{
public:
	MConstructorEventFilter (MEditorConstructor* constructor, class MTimeView* view)
	: constructor (constructor), view (view)
	{
	}
	bool matches (MEvent* event) const;
	bool accept (MEvent* event) const override { return matches (event); }

private:
	MEditorConstructor* constructor;
	class MTimeView* view;
};

/** Appends to the registry, which takes the caller's reference: every
 * entry is counted, made before or after the start-up hook
 * "MEditorConstructor" (which makes the registry), and the shut-down hook
 * of the same name releases them. Null is ignored. */
void registerEditorConstructor (MEditorConstructor* constructor);
/** The first registered constructor that edits the object (a multi
 * constructor stands for its current one, else its default one); null. */
MEditorConstructor* findEditorConstructor (CmObject* object);
int32 countEditorConstructors ();
/** Empties the registry (for tests; they restore what they register). */
void resetEditorConstructors ();
/** The windows that edit the contexts: nothing is collected here (0). */
int32 collectEditorWindows (const CmContainer& contexts, CmContainer& windows);
/** Opens the object's editor for the contexts: an open editor of the
 * constructor shows them, else new windows open. False without a
 * constructor or when nothing opened. */
bool openEditorFor (CmObject* object, const CmContainer& contexts);
