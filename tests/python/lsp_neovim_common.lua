-- What the headless Neovim scripts share: failing with a message, the built-in client started on the
-- file named by QUARL_LSP_FILE (the server run by QUARL_LSP_PYTHON) and waited for until it has
-- published a diagnostic, and a run that quits Neovim with the status of its checks.
local common = {}

function common.fail(message)
  io.stderr:write(message .. "\n")
  vim.cmd("cquit 1")
end

-- The buffer of the file and the id of the client attached to it, once a diagnostic is published.
function common.start()
  local file = os.getenv("QUARL_LSP_FILE")
  vim.cmd("edit " .. vim.fn.fnameescape(file))
  local buffer = vim.api.nvim_get_current_buf()
  local client_id = vim.lsp.start_client({
    cmd = { os.getenv("QUARL_LSP_PYTHON"), "-m", "quarl.lsp" },
    root_dir = vim.fn.fnamemodify(file, ":h"),
  })
  if not client_id then
    common.fail("the server did not start")
  end
  vim.lsp.buf_attach_client(buffer, client_id)
  if not vim.wait(20000, function() return #vim.diagnostic.get(buffer) > 0 end, 50) then
    common.fail("no diagnostic was published")
  end
  return buffer, client_id
end

function common.run(checks)
  local ok, message = pcall(checks)
  if not ok then
    common.fail(tostring(message))
  end
  vim.cmd("qall!")
end

return common
