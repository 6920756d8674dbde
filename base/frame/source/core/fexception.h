// The foundation's exception object and the registry that holds one exception
// dumper. Nothing in the program throws an FException or registers a dumper
// yet: both are offered to components by interface ID.
#pragma once

#include "core/fobject.h"

/** Takes the one dumper of the process (a component that writes crash
 * reports). */
class IExceptionHandler : public FUnknown
{
public:
	/** Keeps the dumper (no reference) and answers true; false when one is
	 * already registered (the first stays). */
	virtual bool registerDumper (FUnknown* dumper) = 0;

	static constexpr FUID iid{0x05C15D6C, 0x3EA341C1, 0xB41A86E4, 0x41AC35FE};

protected:
	~IExceptionHandler () = default;
};

/** The process's dumper registry: one static object, also handed out by the
 * class registry for the IExceptionHandler ID. Its reference count does
 * nothing. Not locked: register on the main thread. */
class PDumperRegistry : public FObject, public IExceptionHandler
{
public:
	DECLARE_FCLASS (PDumperRegistry, FObject)

	static PDumperRegistry& instance ();

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	bool registerDumper (FUnknown* dumper) override;
	FUnknown* getDumper () const { return dumper; }

private:
	FUnknown* dumper = nullptr;
};

/** An error code with a message of at most kMaxMessage characters. */
class FException
{
public:
	static constexpr int32 kMessageUnits = 256;
	static constexpr int32 kMaxMessage = kMessageUnits - 2;

	/** Keeps the code and the first kMaxMessage characters of the text (null:
	 * empty). */
	FException (int32 code, const char16* text);
	virtual ~FException () = default;

	int32 getCode () const { return code; }
	const char16* getMessage () const { return message; }

private:
	int32 code;
	char16 message[kMessageUnits];
};
