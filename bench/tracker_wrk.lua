-- Announces for wrk, over the 16 info hashes of the bench's whitelist. Each wrk thread has peer
-- ids of its own: PEERS=fixed re-announces one peer per thread (every announce a merge),
-- PEERS=varied makes every announce a new peer (every announce a join).
local mode = os.getenv("PEERS") or "varied"
local threads = 0

local function escape(bytes)
  return (bytes:gsub(".", function(c) return string.format("%%%02x", c:byte()) end))
end

local hashes = {}
for i = 0, 15 do
  local b = {}
  for k = 0, 19 do b[#b + 1] = string.char((i * 31 + k * 7 + 1) % 256) end
  hashes[#hashes + 1] = escape(table.concat(b))
end

function setup(thread)
  thread:set("tid", threads)
  threads = threads + 1
end

function init(args)
  sent = 0
end

function request()
  sent = sent + 1
  local peer = mode == "fixed" and 0 or sent
  local id = string.format("-WK0001-%04d%08d", tid, peer % 100000000)
  local hash = hashes[(tid + (mode == "fixed" and 0 or sent)) % 16 + 1]
  local port = 1024 + (tid * 7919 + peer) % 60000
  return wrk.format("GET", "/announce?info_hash=" .. hash .. "&peer_id=" .. id .. "&port=" ..
    port .. "&uploaded=0&downloaded=0&left=" .. (sent % 2) * 1000 ..
    "&event=started&numwant=50&compact=1")
end
