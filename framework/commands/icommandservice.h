// The command service as components see it: register, remove, run and list
// commands, and take part in dispatch as outside command handlers. A
// component reaches the one service by creating either of the command
// manager's two class IDs (GCommandManager::kClassId, kClassId2).
//
// Result codes: 0 success, 1 false or failure, 2 invalid argument (missing
// object or null output pointer), -1 not found where an index is expected.
#pragma once

#include "core/funknown.h"
#include "ui/controllers/iplugincontroller.h"

/** An outside handler whose editor may want a command: 0 when it does. */
class IPlugEditorCommandHandler : public FUnknown
{
public:
	virtual tresult canHandleInEditor (const char8* category, const char8* name) = 0;

	static constexpr FUID iid{0x6B9BCBD8, 0xB24F4DFA, 0xA50E2FB9, 0xEC5D18F7};

protected:
	~IPlugEditorCommandHandler () = default;
};

/** The command service. Everything runs on the main thread except
 * executeCommand, which any thread may call: off the main thread it only
 * posts the category and name, and the main thread looks the command up
 * and runs it. Returned texts point into the manager's strings (valid while
 * the category or command exists) or into a buffer shared by all calls of
 * the same operation. Operations keep this order. */
class IActionManager2 : public FUnknown
{
public:
	virtual int32 countCategories () = 0;
	/** Adds the command without title, key or group; its items are never
	 * hidden. 0, or 1 when no command was made. */
	virtual tresult registerCommand (const char8* category, const char8* name) = 0;
	/** Always 0. */
	virtual tresult unregisterCommand (const char8* category, const char8* name) = 0;
	/** On the main thread: runs it (0 performed, 4 refused, 1 otherwise).
	 * Elsewhere: posts it and answers 0 at once. */
	virtual tresult executeCommand (const char8* category, const char8* name) = 0;
	/** 0 when the command can run now, else 1. */
	virtual tresult isCommandEnabled (const char8* category, const char8* name) = 0;
	/** The handler is asked after the handlers added before it (a reference
	 * is kept); 0. */
	virtual tresult addCommandHandler (IPlugCommandHandler* handler) = 0;
	/** 0, or 1 when the handler was never added. */
	virtual tresult removeCommandHandler (IPlugCommandHandler* handler) = 0;
	virtual tresult getCategoryName (int32 index, const char8** name) = 0;
	virtual int32 findCategoryIndex (const char8* name) = 0;
	virtual tresult getCategoryTitle (int32 index, const char8** title) = 0;
	/** -1 when there is no such category. */
	virtual int32 countCommands (int32 categoryIndex) = 0;
	virtual tresult getCommandName (int32 categoryIndex, int32 commandIndex, const char8** name) = 0;
	virtual tresult getCommandTitle (int32 categoryIndex, int32 commandIndex, const char8** title) = 0;
	/** -1 when none, 2 when the category is missing or the name is null. */
	virtual int32 findCommandIndex (int32 categoryIndex, const char8* name) = 0;
	/** 1 when no command ran yet. */
	virtual tresult getLastCommand (const char8** category, const char8** name) = 0;
	virtual tresult getCategoryTitle16 (int32 index, const char16** title) = 0;
	virtual tresult getCommandTitle16 (int32 categoryIndex, int32 commandIndex, const char16** title) = 0;

	static constexpr FUID iid{0x3C1F5E2A, 0x8B7D4E61, 0x9A0C2F47, 0xD5E81B36};

protected:
	~IActionManager2 () = default;
};
