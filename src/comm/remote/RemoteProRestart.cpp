// The Zuvevu Ziv's restart after it applied a Cypress image: the wait for its port, the reopening
// and the closing checks.
#include "comm/remote/RemoteProUploader.h"

#include "comm/AbstractSerial.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "core/AppClock.h"

#include "fw/Log.h"

namespace ks {

namespace {

const char* const finishedText = "The update of the RQ zuvevu Ziv has been finished!";
const char* const readyText = "Device is ready to use.";

std::string commandDetail(const std::string& command)
{
    return "command: \"" + command + "\"";
}

} // namespace

// The caller gets its own shared pointer, so the port object stays alive for it even if setSerial
// swaps the member meanwhile.
std::shared_ptr<AbstractSerial> RemoteProUploader::getSerial()
{
    std::lock_guard lock(mutex);
    return serial;
}

void RemoteProUploader::setSerial(std::shared_ptr<AbstractSerial> port)
{
    std::lock_guard lock(mutex);
    serial = std::move(port);
}

// Polled until the port returns or time runs out; true means keep waiting. The first call that
// finds the port still open closes it, and later calls only compare the time passed with
// portWaitLimit.
bool RemoteProUploader::isWaitingForPort()
{
    std::shared_ptr<AbstractSerial> port;
    double since = 0;
    {
        std::lock_guard lock(mutex);
        if (!waitingForPort)
            return false;
        port = serial;
        since = appElapsedSeconds() - waitStart;
        if (port && port->isOpen()) {
            KS_LOG_I("ZUVEVU ZIV WAITING FOR PORT - FIRST CHECK");
            // Closing forgets the name.
            savedPortName = port->getPortName();
            port->close();
            // The limit counts from the closing: at 50 seconds the wait still goes on, beyond that
            // it ends.
            waitStart = appElapsedSeconds();
            return true;
        }
        if (since <= portWaitLimit) {
            KS_LOG_I("ZUVEVU ZIV WAITING FOR PORT - STILL WAITING time:" << since << " seconds");
            return true;
        }
        KS_LOG_I("ZUVEVU ZIV WAITING FOR PORT - TIME IS OVER");
        // Cleared under the lock, so an isReconnect that comes after the timeout returns false and
        // cannot resume a failed update.
        waitingForPort = false;
    }
    // Reported after the lock is released, because the mutex is not recursive and the ending
    // resets state kept under it.
    endOfUpdateFailed("Error, connection lost", "");
    return false;
}

bool RemoteProUploader::isReconnect(const std::string& port)
{
    std::shared_ptr<AbstractSerial> reopened;
    {
        std::lock_guard lock(mutex);
        // Another port's name leaves the wait untouched, so the watch goes on for the saved one.
        if (!waitingForPort || port != savedPortName)
            return false;
        KS_LOG_I("ZUVEVU ZIV WAITING FOR PORT - PORT FOUND: " << port);
        waitingForPort = false;
        reopened = serial;
    }
    // Opened outside the lock, so a slow open does not hold up threads that ask for status or
    // progress.
    if (reopened)
        reopened->open(port);
    progress = 100;
    // First of the closing commands; closingCheck sends each next one from the reply before it.
    sendUpdateCommand("pinfo", false, updateReadAttempts);
    return true;
}

// Walks "pinfo", "pvfw", "pflist" and, if the image is still stored, "pfrem". A good reply leads
// to the next step, a failed one ends the update as failed, and a reply to another command is
// ignored.
void RemoteProUploader::closingCheck(const RemoteCmdList& reply)
{
    if (reply.isCommand("pinfo")) {
        if (reply.ok)
            sendUpdateCommand("pvfw", false, updateReadAttempts);
        else
            endOfUpdateFailed("Error validatin firmware", commandDetail("pinfo"));
        return;
    }
    if (reply.isCommand("pvfw")) {
        if (reply.ok)
            sendUpdateCommand("pflist", false, updateReadAttempts);
        else
            endOfUpdateFailed("Error validatin firmware", commandDetail("pvfw"));
        return;
    }
    if (reply.isCommand("pflist")) {
        if (!reply.ok) {
            endOfUpdateFailed("Error reading file list", commandDetail("pfrem"));
            return;
        }
        std::string image;
        {
            std::lock_guard lock(mutex);
            // This is the name after storedName, as the remote knows it: "my file.fwu" is looked
            // for as "my_file.fwu". Without a file it stays empty and nothing is deleted.
            if (file)
                image = file->name;
        }
        for (const auto& line : reply.getLines("LST")) {
            if (!image.empty() && line.getValue("F") == image) {
                KS_LOG_I("File " << image << " found, delete it");
                sendUpdateCommand("pfrem " + image, false, updateReadAttempts);
                // The update is not finished yet; the reply to "pfrem" ends it.
                return;
            }
        }
        // A missing image counts as success, since removing it was the only step left.
        KS_LOG_I(" The FW file has already been deleted, deletion is not necessary. ");
        endOfUpdate(finishedText, readyText, false);
        return;
    }
    if (reply.isCommand("pfrem ")) {
        if (reply.ok)
            endOfUpdate(finishedText, readyText, false);
        else
            endOfUpdateFailed("Error erasing file from cache", commandDetail("pfrem"));
    }
}

} // namespace ks
