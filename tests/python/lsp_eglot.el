;;; Run by test_lsp_editing_clients.py in Emacs in batch mode: eglot starts the server on the file named
;;; by QUARL_LSP_FILE, waits for the diagnostics of its misspelt reference on line 5, applies the one
;;; quick fix there with eglot's own code-action command and saves the file. Exits 0 when it could.
(require 'eglot)
(require 'flymake)


;; The README's setup (its file is named by QUARL_README_ELISP, the server's command made this Python's).
(load (getenv "QUARL_README_ELISP") nil t)

(defun quarl-fail (message)
  (princ (concat message "\n") #'external-debugging-output)
  (kill-emacs 1))

(defun quarl-wait (predicate what)
  (let ((deadline (+ (float-time) 60)))
    (while (not (funcall predicate))
      (when (> (float-time) deadline)
        (quarl-fail (concat "timed out waiting for " what)))
      (accept-process-output nil 0.05))))

(condition-case failure
    (progn
      (find-file (getenv "QUARL_LSP_FILE"))
      (run-hooks 'post-command-hook)  ; eglot-ensure connects after the command that asked for it
      (quarl-wait (lambda () (eglot-current-server)) "the server")
      (goto-char (point-min))
      (forward-line 4)
      (quarl-wait (lambda () (flymake-diagnostics (line-beginning-position) (line-end-position)))
                  "the diagnostics of line 5")
      (eglot-code-actions (line-beginning-position) (line-end-position) "quickfix" t)
      (unless (equal (buffer-substring-no-properties (line-beginning-position) (line-end-position)) "b = ${alpha}")
        (quarl-fail (concat "the fix gave: " (buffer-substring-no-properties (line-beginning-position) (line-end-position)))))
      (save-buffer)
      (eglot-shutdown (eglot-current-server))
      (kill-emacs 0))
  (error (quarl-fail (format "%S" failure))))
