// The interface faces of project objects for code that does not know the
// model classes: IProjectObject2 reads and changes an event in global time
// (undoably through a project edit), IProjectIterator walks the children of
// one. Results: 0 success or yes, 1 false, 2 invalid argument, 3 a value
// type an attribute cannot hold, 4 failed.
#pragma once

#include "core/funknown.h"

struct FVariant;

/** Walks project objects (the children of one, under the model's read lock
 * while it lives). Objects handed out are borrowed. */
class IProjectIterator : public FUnknown
{
public:
	/** The current object's face (borrowed), then moves on; null at the end. */
	virtual FUnknown* nextObject () = 0;
	virtual bool isDone () = 0;
	virtual void first () = 0;
	virtual void last () = 0;
	virtual int32 count () = 0;
	/** The face of the object at the index (borrowed), or null. */
	virtual FUnknown* objectAt (int32 index) = 0;

	static constexpr FUID iid{0x2E6C7B14, 0x95D04A3F, 0x8C1B7E62, 0x0D4F93A8};

protected:
	~IProjectIterator () = default;
};

/** The base identifier of project objects: answers the IProjectObject2 face. */
class IProjectObject : public FUnknown
{
public:
	static constexpr FUID iid{0x6A1F3C52, 0x7B2E4D90, 0xA3C85F16, 0x42E9D07B};

protected:
	~IProjectObject () = default;
};

/** Contexts are edit contexts (IProjectContext; any context for the
 * getters); an edit is a project edit (IProjectEdit2): with one not in
 * immediate mode every change is a command it collects or performs,
 * otherwise the object changes at once. Volatile objects refuse changes (1). */
class IProjectObject2 : public FUnknown
{
public:
	/** "track", "part" (any case) and the words of the object's kind. */
	virtual bool isKind (const char8* kind) = 0;
	/** 0x01 name, 0x02, 0x04 children added or removed, 0x08 children
	 * changed, 0x10 visible change: from the content's change bits. */
	virtual uint32 getChangeSummary () = 0;
	/** A copy of the kind (the caller's reference), or null. */
	virtual IProjectObject2* createCopy (int32 kind) = 0;
	/** Attributes named by text (four characters pack into a code of their
	 * own, apart from the program's; other names hash). Not persistent:
	 * neither stored nor copied. */
	virtual tresult setAttribute (const char8* name, const FVariant& value, bool persistent) = 0;
	/** The value stays the attribute's (texts and objects borrowed). */
	virtual tresult getAttribute (const char8* name, FVariant& value) = 0;
	virtual tresult hasAttribute (const char8* name) = 0;
	virtual tresult removeAttribute (const char8* name) = 0;
	/** The content's name (borrowed), or null. */
	virtual const char16* getName () = 0;
	virtual tresult rename (FUnknown* context, const char16* name, FUnknown* edit) = 0;
	virtual bool isSelected () = 0;
	virtual tresult setSelected (FUnknown* context, bool state) = 0;
	virtual bool isMuted () = 0;
	virtual tresult setMuted (FUnknown* context, bool state, FUnknown* edit) = 0;
	virtual int32 getPriority () = 0;
	virtual tresult setPriority (FUnknown* context, int32 priority, FUnknown* edit) = 0;
	virtual int32 getVertical () = 0;
	virtual tresult setVertical (FUnknown* context, int32 vertical, FUnknown* edit) = 0;
	/** Global seconds in the context; -1 without a context. */
	virtual double getStart (FUnknown* context) = 0;
	virtual tresult setStart (FUnknown* context, double start, FUnknown* edit) = 0;
	virtual double getLength (FUnknown* context) = 0;
	virtual tresult setLength (FUnknown* context, double length, FUnknown* edit) = 0;
	virtual double getEnd (FUnknown* context) = 0;
	virtual tresult setEnd (FUnknown* context, double end, FUnknown* edit) = 0;
	virtual double getOffset (FUnknown* context) = 0;
	virtual tresult setOffset (FUnknown* context, double offset, FUnknown* edit) = 0;
	/** The children (the caller's reference), or null without content. */
	virtual IProjectIterator* getChildren (FUnknown* context) = 0;
	/** The object whose content holds this one (borrowed face), or null. */
	virtual IProjectObject2* getParent () = 0;
	virtual tresult getColor (FUnknown* context, int32& color) = 0;
	virtual tresult setColor (FUnknown* context, int32 color, FUnknown* edit) = 0;
	/** 0 locked, 1 position locked, 2 length locked, 3 its project's quiet
	 * mark, 4 fully editable, 5 movable, 6 mutable, 7 sizable, 8 record
	 * enabled; any other number false. */
	virtual bool getState (int32 which) = 0;

	static constexpr FUID iid{0x9D47E0B3, 0x1C5A4F28, 0xB6E21D7C, 0x53A08F41};

protected:
	~IProjectObject2 () = default;
};

/** The attribute key of a text name. */
uint32 projectAttributeKey (const char8* name);
