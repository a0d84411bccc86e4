/*
 * Runs an HTTP or HTTPS server over one folder until a stop is requested. Run sets up the
 * interrupt token, creates and configures the server, binds the port, prints the URL and then
 * listens on a background thread while the calling thread waits for the token. Each request passes
 * the pre-routing handler, which notes its start time, then StaticFiles for the answer, and at the
 * end the logger, which computes the duration from that time.
 */
#include "serve_command.h"

#include <httplib.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "base/cancellation.h"
#include "base/paths.h"
#include "interrupt.h"
#include "path_checks.h"
#include "serving/connection_threads.h"
#include "serving/static_files.h"

namespace vellmar::store {
namespace {

// An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1" becomes
// "[::1]".
std::string HostForUrl(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

/// When the request that this connection's thread is answering arrived.
thread_local std::chrono::steady_clock::time_point t_requestStart;

/// One line per request on standard error: client, method, path, status, body bytes, time.
void LogRequest(const httplib::Request& request, const httplib::Response& response) {
  // A body that is streamed from a content provider leaves the string empty, so the Content-Length
  // header is preferred when present. A HEAD answer may carry that header too but sends no body,
  // hence the 0 below.
  std::uint64_t bytes = response.body.size();
  if (request.method != "HEAD" && response.has_header("Content-Length")) {
    bytes = std::strtoull(response.get_header_value("Content-Length").c_str(), nullptr, 10);
  }
  if (request.method == "HEAD") bytes = 0;
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_requestStart).count();
  std::string line = fmt::format("{} {} {} {} {} {:.1f} ms\n", request.remote_addr, request.method, request.path,
                                 response.status, bytes, ms);
  std::fputs(line.c_str(), stderr);
}

// WaitFor is called again for as long as it returns true, so the hour is only the length of one
// wait and no limit on how long the server runs.
void WaitUntilStopped(const std::stop_token& stop) {
  while (WaitFor(stop, std::chrono::hours(1))) {
  }
}

}  // namespace

CLI::App* ServeCommand::Register(CLI::App& app) {
  CLI::App* command =
      app.add_subcommand("serve", "Serve a folder's files over HTTP (GET, HEAD, ranges) until interrupted");
  command->add_option("folder", m_folder, "Folder to serve")->required()->check(ExistingFolder());
  command->add_option("--host", m_host, "Address to listen on")->capture_default_str();
  command->add_option("--port", m_port, "Port to listen on (0: any free port)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  CLI::Option* certificate =
      command->add_option("--tls-cert", m_certificate, "PEM certificate (chain) for HTTPS")->check(ExistingFile());
  CLI::Option* key = command->add_option("--tls-key", m_key, "PEM private key for HTTPS")->check(ExistingFile());
  // Each option requires the other, so a certificate without a key, or the reverse, already fails
  // at parsing. Run can therefore decide on TLS from the certificate alone.
  certificate->needs(key);
  key->needs(certificate);
  return command;
}

int ServeCommand::Run() {
  // Before any thread starts, so that every thread leaves the signals to the waiting one.
  std::stop_token stop = StopOnInterrupt();
  bool tls = !m_certificate.empty();
  std::unique_ptr<httplib::Server> server;
  if (tls) {
    server = std::make_unique<httplib::SSLServer>(m_certificate.c_str(), m_key.c_str());
  } else {
    server = std::make_unique<httplib::Server>();
  }
  if (!server->is_valid()) {
    std::cerr << "serve: cannot use the TLS certificate " << m_certificate << " with the key " << m_key << "\n";
    return kExitFailed;
  }
  ConfigureForStoreTraffic(*server);
  // Made absolute once, so that requests do not depend on the working directory later.
  std::filesystem::path root = std::filesystem::absolute(PathFromUtf8(m_folder));
  // Unhandled lets the request go on to the normal routing; this handler only records the time.
  server->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    t_requestStart = std::chrono::steady_clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // httplib sends HEAD requests through the GET handlers as well, so this one route covers both.
  // The root is captured by value.
  server->Get(".*", [root](const httplib::Request& request, httplib::Response& response) {
    StaticFiles::Answer(root, request, response);
  });
  server->set_post_routing_handler(StaticFiles::Complete);
  server->set_logger(LogRequest);

  // Both ways of binding end in one number: the port in use, or -1 on failure. With --port 0 the
  // system picks the port, which is why the URL below prints this value and not m_port.
  int port = m_port == 0 ? server->bind_to_any_port(m_host) : (server->bind_to_port(m_host, m_port) ? m_port : -1);
  if (port <= 0) {
    std::cerr << "serve: cannot listen on " << m_host << ":" << m_port << "\n";
    return kExitFailed;
  }
  // The port is already bound here, and std::endl flushes, so a program reading the output through
  // a pipe gets the URL at once.
  std::cout << (tls ? "https://" : "http://") << HostForUrl(m_host) << ":" << port << "/" << std::endl;

  std::thread listener = ListenInBackground(*server);
  WaitUntilStopped(stop);
  // stop() makes the listening thread return, and join() waits for that. The order matters:
  // joining first would block forever, and the server must outlive the thread that uses it.
  server->stop();
  listener.join();
  return kExitOk;
}

}  // namespace vellmar::store
