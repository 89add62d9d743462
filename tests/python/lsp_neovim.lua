-- Run by test_lsp_neovim.py in headless Neovim: its built-in client starts the server on the file named by
-- QUARL_LSP_FILE, waits for the diagnostic of its broken reference, then goes to the definition of a
-- ${...} on the line named by QUARL_LSP_LINE, which lies in the included file. Exits 0 when both hold.
local common = dofile(vim.fn.fnamemodify(debug.getinfo(1, "S").source:sub(2), ":h") .. "/lsp_neovim_common.lua")
local fail = common.fail

local function run()
  local buffer, client_id = common.start()
  local diagnostic = vim.diagnostic.get(buffer)[1]
  if not diagnostic.message:find("no parameter 'Mesh/nz'", 1, true) then
    fail("unexpected diagnostic: " .. diagnostic.message)
  end

  local line = tonumber(os.getenv("QUARL_LSP_LINE"))
  vim.api.nvim_win_set_cursor(0, { line, (vim.fn.getline(line):find("nx", 1, true)) - 1 })
  local client = vim.lsp.get_client_by_id(client_id)
  local answer = client.request_sync("textDocument/definition", vim.lsp.util.make_position_params(), 10000, buffer)
  if not answer or answer.err or not answer.result then
    fail("no definition: " .. vim.inspect(answer))
  end
  local location = answer.result[1] or answer.result
  if not vim.uri_to_fname(location.uri):match("base%.i$") or location.range.start.line ~= 1 then
    fail("unexpected definition: " .. vim.inspect(location))
  end
  client.stop()
end

common.run(run)
