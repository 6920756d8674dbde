// Commands and key bindings: a command is a named operation (category and
// name, a title, an optional group, the keys it was registered with and two
// flags) that the user starts from a menu, a key, a button or a macro. It
// does not know what it does: performing it offers a GAction of its category
// and name to the process-wide action dispatcher (the command manager),
// whose receivers do the work. Main thread.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"
#include "ui/base/ukeycode.h"

#include <vector>

class FArchive;
class FMessage;

/** A named command. New commands have flags 3 (active, items may hide). */
class GCommand : public CmObject
{
public:
	DECLARE_CMCLASS (GCommand, CmObject)

	/** The answer of a receiver to "CanInterpret" and "Interpret" for a
	 * command that can never run in this program (not merely not now): the
	 * menus grey it as any refusal, and the Key Commands dialog says so in
	 * its row. */
	static constexpr int32 kNeverAvailable = -2;

	enum Flags : int32
	{
		kActive = 0x1,  ///< a command without it refuses to run
		kCanHide = 0x2, ///< menu items may hide while the command is inactive
	};

	GCommand () = default;
	/** group may be null; a null or empty title becomes the translated name.
	 * A non-empty key is the first default key. */
	GCommand (const char8* category, const char8* name, const char16* title = nullptr,
	          const UKeyCode& key = UKeyCode (), const char8* group = nullptr);

	const FString& getCategory () const { return category; }
	const FString& getName () const { return name; }
	const FString& getTitle () const { return title; }
	const FString& getGroup () const { return group; }
	void setTitle (const char16* text) { title.assign (text ? text : u""); }
	int32 getFlags () const { return flags; }
	void setFlags (int32 bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }
	bool isActive () const { return (flags & kActive) != 0; }
	bool is (const char8* theCategory, const char8* theName) const;

	//--- Default keys (those it was registered with, in order)
	/** Appends a copy; false for a null key (all fields 0). */
	bool appendKey (const UKeyCode& key);
	/** Removes the first key equal to the key; false when none. */
	bool removeKey (const UKeyCode& key);
	int32 countKeys () const { return (int32)keys.size (); }
	/** The empty key outside the list. */
	UKeyCode getKey (int32 index) const;

	//--- Running
	/** Offers the command's action for performing ("Interpret"). The key is
	 * the packed key that started it (0: not a key). Positive: performed, or
	 * posted for the next pass when called inside the idle step (1); 0:
	 * nobody took it; negative: refused; -1 also when the command is
	 * inactive. Stores the command as the last command first, unless it is of
	 * "File" or named "Key Commands". */
	virtual int32 perform (int32 keyNumber);
	/** Whether a receiver answers "CanInterpret" positively; a message with an
	 * object "MenuItem" hands it on as "CommandMenuItem". */
	virtual bool canPerform (FMessage* message);
	/** The receivers' answer to "CanInterpret" as it came: positive when the
	 * command can run, 0 when no receiver took it, negative when one refused
	 * it (the menus grey it). */
	int32 canPerformAnswer (FMessage* message);
	/** False for the standard File and Edit commands and when kCanHide is clear. */
	virtual bool canHideMenuItem () const;
	/** Copies category, name, title, group, keys and flags into the last
	 * command. */
	void storeAsLastCommand () const;
	/** The process-wide last command (empty until a command ran). */
	static GCommand& lastCommand ();
	/** The 16-bit text of an 8-bit name: its bytes read as UTF-8, or in the
	 * code page when they are not UTF-8 (an older name). Names the user
	 * typed are UTF-8, so "Zoë Mix" or CJK keep every character. */
	static String wideName (const char8* name);
	/** False exactly for "Edit" "Undo" and "Redo": macros never hold them. */
	static bool isAllowedInMacro (const char8* category, const char8* name);

	// CmObject
	/** "MenuSelect" performs (integer "Key" as key number) and answers 1;
	 * "MenuCanSelect" answers 1 or -1. */
	int32 handleMessage (FMessage* message) override;
	/** A UValue with a non-zero value performs the command. */
	void updateFrom (CmObject* sender, int32 message) override;
	int32 compare (const CmObject* other) const override;

protected:
	FString category;
	FString name;
	FString title;
	FString group;
	std::vector<UKeyCode> keys;
	int32 flags = kActive | kCanHide;
};

/** One key binding: a key and the category and name of the command it
 * starts. Equal (isEqual) when category and name are; ordered by category,
 * then name. */
class GKeyCommand : public CmObject
{
public:
	DECLARE_CMCLASS (GKeyCommand, CmObject)

	GKeyCommand () = default;
	/** An upper-case character is stored lower-case; the key number is the
	 * packed canonical key. */
	GKeyCommand (const char8* category, const char8* name, const UKeyCode& key);

	const UKeyCode& getKey () const { return key; }
	uint32 getKeyNumber () const { return keyNumber; }
	const FString& getCategory () const { return category; }
	const FString& getName () const { return name; }
	bool is (const char8* theCategory, const char8* theName) const;

	// CmObject
	bool isEqual (const CmObject* other) const override;
	int32 compare (const CmObject* other) const override;
	/** Binary form: packed key (int32), category, name (archive strings). */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;

private:
	UKeyCode key;
	uint32 keyNumber = 0;
	FString category;
	FString name;

	void setKey (const UKeyCode& newKey);
};

/** A named list of commands (it holds one reference to each), titled with
 * the translated name; ordered by name. */
class GCommandCategory : public CmObject
{
public:
	DECLARE_CMCLASS (GCommandCategory, CmObject)

	GCommandCategory () = default;
	explicit GCommandCategory (const char8* name);
	/** Copies of the commands. */
	GCommandCategory (const GCommandCategory& other);
	~GCommandCategory () override;

	const FString& getName () const { return name; }
	const FString& getTitle () const { return title; }
	int32 countCommands () const { return (int32)commands.size (); }
	GCommand* getCommand (int32 index) const;
	GCommand* findCommand (const char8* commandName) const;
	int32 findCommandIndex (const char8* commandName) const;
	/** Takes over the caller's reference. */
	void addCommand (GCommand* command);
	/** Removes and releases the command; false when it is not here. */
	bool removeCommand (GCommand* command);

	int32 compare (const CmObject* other) const override;

private:
	FString name;
	FString title;
	std::vector<GCommand*> commands;
};
