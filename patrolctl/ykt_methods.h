// The patrol control's thirteen script methods (the YKT methods), over the
// bridge's ITgate as an interface, so they run natively against
// bridge::Tgate and the recorder simulator, and inside the ActiveX control
// against the registered Tourgate object.
#pragma once

#include <string>

namespace patrolctl {

// The ITgate methods the YKT methods call. A method of an implementation
// may throw BridgeError when the call itself failed (a failing HRESULT);
// the YKT methods let it through to the caller (the control turns it into
// a script error).
class Bridge {
public:
    virtual ~Bridge() = default;
    virtual long OpenUsb(long etype) = 0;
    virtual long CloseUsb() = 0;
    virtual std::string GetTermno() = 0;
    virtual long SetTermno(const std::string& termno) = 0;
    virtual long SetDateTime(long year, long month, long day, long hour, long minute, long second) = 0;
    virtual std::string GetParamter(long param) = 0;
    virtual long ErasureRecords() = 0;
    virtual long SetModel(long model, long shuttime) = 0;
    virtual std::string TestCommand(const std::string& command) = 0;
    virtual std::string GetRecordsEx(long mode) = 0;
    virtual long GetRecordCount() = 0;
    virtual std::string GetSitus() = 0;
    virtual long ErasureSitus() = 0;
};

// A failed call of the bridge (the HRESULT it returned).
struct BridgeError {
    long hresult;
};

// The YKT methods. `bridge` may be null (the bridge object could not be
// created): every method then answers "-1" or -1 without calling.
class YktMethods {
public:
    explicit YktMethods(Bridge* bridge) : bridge_(bridge) {}

    long YKTCloseUsb();
    std::string YKTGetTermNo();
    long YKTOpenUsb(long etype);
    long YKTSetDateTime(long year, long month, long day, long hour, long minute, long second);
    long YKTSetTermNo(const std::string& termno);
    std::string YKTGetDateTime();
    long YKTErasureRecords();
    long YKTSetBarbackID(const std::string& barbackid);
    std::string YKTGetBarbackID();
    std::string YKTGetRecords(short mode);
    long YKTGetRecordCount();
    std::string YKTGetLocationID();
    long YKTErasureLocationID();

private:
    std::string CommandThenNormalMode(const std::string& command);

    Bridge* bridge_;
};

}  // namespace patrolctl
