#include "platform/named_mutex.h"

#include <pthread.h>

#include <cerrno>

#include "platform/named_object_posix.h"

namespace mivex::platform {

namespace {

// Robust, so that a holder that dies hands the mutex to the next waiter; recursive, as a
// Windows mutex is for the thread that owns it.
void InitMutex(void *view, uint32_t, const void *) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(static_cast<pthread_mutex_t *>(view), &attr);
    pthread_mutexattr_destroy(&attr);
}

pthread_mutex_t *MutexOf(void *handle) {
    return static_cast<pthread_mutex_t *>(static_cast<NamedObject *>(handle)->view);
}

} // namespace

bool NamedMutex::Open(const char *name) {
    Close();
    handle_ = OpenNamedObject('m', name, sizeof(pthread_mutex_t), InitMutex, nullptr, nullptr);
    return handle_ != nullptr;
}

void NamedMutex::Lock() {
    if (handle_ == nullptr) return;
    pthread_mutex_t *m = MutexOf(handle_);
    if (pthread_mutex_lock(m) == EOWNERDEAD) pthread_mutex_consistent(m);
}

void NamedMutex::Unlock() {
    if (handle_ != nullptr) pthread_mutex_unlock(MutexOf(handle_));
}

void NamedMutex::Close() {
    CloseNamedObject(static_cast<NamedObject *>(handle_));
    handle_ = nullptr;
}

} // namespace mivex::platform
