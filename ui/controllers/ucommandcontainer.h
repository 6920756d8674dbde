// UCommandContainer: ties switch values to commands. A panel registers its
// values under a command category and name; when that command is
// interpreted the container steps the value (a switch toggles, a
// multi-state value cycles through its range), and a control's tooltip gets
// the command's key bindings. A value bound to a command itself (its target
// is a "GCommand") is registered under that command and left to it. Main
// thread.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"

#include <vector>

class UValue;

/** One registration: category, name, the value (a reference) and flags (bit
 * 0: the value belongs to a command of its own). */
class CCommandValueAssociation : public CmObject
{
public:
	DECLARE_CMCLASS (CCommandValueAssociation, CmObject)

	enum : int32
	{
		kOwnCommand = 1,
	};

	CCommandValueAssociation () = default;
	/** A value whose target is a "GCommand" takes that command's category
	 * and name and gets kOwnCommand. */
	CCommandValueAssociation (UValue* value, const char8* category, const char8* name, int32 flags);
	CCommandValueAssociation (const CCommandValueAssociation& other);
	~CCommandValueAssociation () override;

	String category;
	String name;
	UValue* value = nullptr;
	int32 flags = 0;
};

class ICommandContainer
{
public:
	virtual ~ICommandContainer () = default;
	/** The object behind the interface. */
	virtual CmObject* getObject () { return nullptr; }
	virtual UValue* addCommandValue (UValue* value, const char8* category, const char8* name, int32 flags) = 0;
	virtual UValue* findCommandValue (const char8* category, const char8* name, int32* flags) = 0;
	virtual bool getCommandOf (UValue* value, String& category, String& name) = 0;
	virtual bool interpret (const char8* category, const char8* name) = 0;
};

class UCommandContainer : public CmObject, public ICommandContainer
{
public:
	DECLARE_CMCLASS (UCommandContainer, CmObject)

	UCommandContainer () = default;
	UCommandContainer (const UCommandContainer& other);
	~UCommandContainer () override;

	CmObject* getObject () override { return this; }
	/** Appends a registration (a reference to the value); answers the value. */
	UValue* addCommandValue (UValue* value, const char8* category, const char8* name, int32 flags) override;
	/** The first registration of that category and name; its flags (0 first)
	 * into flags. */
	UValue* findCommandValue (const char8* category, const char8* name, int32* flags) override;
	/** The first registration of that very value. */
	bool getCommandOf (UValue* value, String& category, String& name) override;
	/** Steps the value (past the maximum back to the minimum) with
	 * notification; false without a registration or for a value that
	 * belongs to its own command. */
	bool interpret (const char8* category, const char8* name) override;
	/** The control's tooltip text, four blanks, then "(key, key)" or "!"
	 * without key bindings; false when the value has no registration or its
	 * command does not exist. */
	bool getToolTip (UValue* controlValue, const ConstString& controlToolTip, String& result);

	int32 countValues () const { return (int32)associations.size (); }

private:
	std::vector<CCommandValueAssociation*> associations;
};
